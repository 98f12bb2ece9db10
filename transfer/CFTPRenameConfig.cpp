/*
 * Renames a remote entry by checking the folder and both names, then running the folder's commands
 * and the rename pair as one command session.
 */
#include "transfer/CFTPRenameConfig.h"

#include "platform/services/TextUtils.h"
#include "transfer/CFTPTask.h"
#include "transfer/TaskErrorCode.h"

std::string CFTPRenameConfig::srcFilePathWithName() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath_, srcFileName_);
}

std::string CFTPRenameConfig::decFilePathWithName() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath_, decFileName_);
}

int CFTPRenameConfig::ftpRename() {
    if (!task()) return -1;
    // An empty folder passes this test; an empty name does not.
    if (!isSafeCommandArgument(targetPath_) || !isSafeCommandArgument(srcFileName_) ||
        !isSafeCommandArgument(decFileName_) || srcFileName_.empty() || decFileName_.empty()) {
        setTaskErrorCode(TaskErrorCode::kOther);
        return -1;
    }
    std::vector<std::string> commands = folderCommands(targetPath_);
    // RNFR and RNTO carry bare names, which the server resolves against the session's current
    // folder, so the folder commands come first. FTP requires RNTO directly after RNFR.
    commands.insert(commands.end(), {"PWD", "TYPE I", "PASV", "RNFR " + srcFileName_, "RNTO " + decFileName_});
    return performCommandSession(commands);
}
