#include "transfer/CFTPDeleteConfig.h"

#include "core/CFileObject.h"
#include "transfer/CFTPTask.h"

int CFTPDeleteConfig::ftpDelete() {
    if (!task()) return -1;
    std::vector<std::string> entryCommands;
    for (const auto& record : deleteArray_) {
        if (!record) continue;
        const std::string folder = record->stringFilePath().value_or("");
        const std::string name = record->stringFileName().value_or("");
        if (!isSafeCommandArgument(folder) || !isSafeCommandArgument(name)) {
            setTaskErrorCode(CTaskObject::kErrorOther);
            return -1;
        }
        for (auto& c : folderCommands(folder)) entryCommands.push_back(std::move(c));
        if (name.empty()) continue;
        if (record->checkFileFlag(CFileObject::kFlagFolder)) entryCommands.push_back("RMD " + name);
        else if (record->checkFileFlag(CFileObject::kFlagFile)) entryCommands.push_back("DELE " + name);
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
    commands.insert(commands.end(), {"PWD", "TYPE I", "PASV"});
    commands.insert(commands.end(), entryCommands.begin(), entryCommands.end());
    const CURLcode result = performWithCommands(commands, true);
    closeHandle();
    if (result != CURLE_OK) {
        setCurlErrorCode(result);
        return -1;
    }
    return 0;
}
