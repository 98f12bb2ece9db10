#include "transfer/CFTPMakeDirConfig.h"

#include "platform/TextUtils.h"
#include "transfer/CFTPTask.h"

std::string CFTPMakeDirConfig::makedirPath() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath_, dirName_);
}

int CFTPMakeDirConfig::ftpMakeDir() {
    if (!task()) return -1;
    if (!isSafeCommandArgument(targetPath_) || !isSafeCommandArgument(dirName_) || dirName_.empty()) {
        setTaskErrorCode(CTaskObject::kErrorOther);
        return -1;
    }
    if (!openSession()) return -1;
    const Probe probe = runProbe({"SYST", "FEAT"}, true);
    if (probe == Probe::failed) {
        closeHandle();
        return -1;
    }
    isSendOpt_ = true;
    std::vector<std::string> commands;
    if (probe == Probe::succeeded && isSupportUTF8_) commands.push_back("OPTS UTF8 ON");
    for (auto& c : folderCommands(targetPath_)) commands.push_back(std::move(c));
    commands.push_back("MKD " + dirName_);
    const CURLcode result = performWithCommands(commands, true);
    closeHandle();
    if (result != CURLE_OK) {
        setCurlErrorCode(result);
        return -1;
    }
    if (auto t = task()) {
        t->setRemoteFileName(dirName_);
        t->setRemoteFilePath(targetPath_);
    }
    return 0;
}
