#include "transfer/CFTPDeleteConfig.h"

#include "core/CFileObject.h"
#include "transfer/CFTPTask.h"
#include "transfer/TaskErrorCode.h"

int CFTPDeleteConfig::ftpDelete() {
    if (!task()) return -1;
    std::vector<std::string> commands = {"PWD", "TYPE I", "PASV"};
    for (const auto& record : deleteArray_) {
        if (!record) continue;
        const std::string folder = record->stringFilePath().value_or("");
        const std::string name = record->stringFileName().value_or("");
        if (!isSafeCommandArgument(folder) || !isSafeCommandArgument(name)) {
            setTaskErrorCode(TaskErrorCode::kOther);
            return -1;
        }
        // RMD and DELE carry the bare name, so the folder's commands must come directly before
        // them.
        for (auto& c : folderCommands(folder)) commands.push_back(std::move(c));
        if (name.empty()) continue;
        if (record->checkFileFlag(CFileObject::kFlagFolder)) commands.push_back("RMD " + name);
        else if (record->checkFileFlag(CFileObject::kFlagFile)) commands.push_back("DELE " + name);
    }
    return performCommandSession(commands);
}
