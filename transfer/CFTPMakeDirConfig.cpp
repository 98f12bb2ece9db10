/*
 * Makes one remote folder in a single command session, folder commands first and MKD last, and
 * names it in the task only after success.
 */
#include "transfer/CFTPMakeDirConfig.h"

#include "platform/services/TextUtils.h"
#include "transfer/CFTPTask.h"
#include "transfer/TaskErrorCode.h"

std::string CFTPMakeDirConfig::makedirPath() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath_, dirName_);
}

int CFTPMakeDirConfig::ftpMakeDir() {
    if (!task()) return -1;
    // An empty name would send MKD without its argument.
    if (!isSafeCommandArgument(targetPath_) || !isSafeCommandArgument(dirName_) || dirName_.empty()) {
        setTaskErrorCode(TaskErrorCode::kOther);
        return -1;
    }
    std::vector<std::string> commands = folderCommands(targetPath_);
    commands.push_back("MKD " + dirName_);
    if (performCommandSession(commands) != 0) return -1;
    // Asked for again: the task may be gone after the session.
    if (auto t = task()) {
        t->setRemoteFileName(dirName_);
        t->setRemoteFilePath(targetPath_);
    }
    return 0;
}
