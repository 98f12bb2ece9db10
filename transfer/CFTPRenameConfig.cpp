#include "transfer/CFTPRenameConfig.h"

#include "platform/TextUtils.h"
#include "transfer/CFTPTask.h"

std::string CFTPRenameConfig::srcFilePathWithName() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath_, srcFileName_);
}

std::string CFTPRenameConfig::decFilePathWithName() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath_, decFileName_);
}

int CFTPRenameConfig::ftpRename() {
    if (!task()) return -1;
    if (!isSafeCommandArgument(targetPath_) || !isSafeCommandArgument(srcFileName_) ||
        !isSafeCommandArgument(decFileName_) || srcFileName_.empty() || decFileName_.empty()) {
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
    commands.insert(commands.end(), {"PWD", "TYPE I", "PASV", "RNFR " + srcFileName_, "RNTO " + decFileName_});
    const CURLcode result = performWithCommands(commands, true);
    closeHandle();
    if (result != CURLE_OK) {
        setCurlErrorCode(result);
        return -1;
    }
    return 0;
}
