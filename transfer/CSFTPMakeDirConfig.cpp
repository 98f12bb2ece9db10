/*
 * Makes one folder on the server over the SFTP session that openSession sets up. The parent folder
 * and the new name are set beforehand, joined into one path, and written to the task only after
 * the server has accepted the folder.
 */
#include "transfer/CSFTPMakeDirConfig.h"

#include "platform/services/LockedField.h"
#include "platform/services/TextUtils.h"
#include "transfer/CSFTPTask.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

std::string CSFTPMakeDirConfig::dirName() const { return platform::LockedField::read(mutex_, dirName_); }

void CSFTPMakeDirConfig::setDirName(std::string v) { platform::LockedField::replace(mutex_, dirName_, std::move(v)); }

std::string CSFTPMakeDirConfig::targetPath() const { return platform::LockedField::read(mutex_, targetPath_); }

void CSFTPMakeDirConfig::setTargetPath(std::string v) {
    platform::LockedField::replace(mutex_, targetPath_, std::move(v));
}

std::string CSFTPMakeDirConfig::makedirPath() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath(), dirName());
}

int64_t CSFTPMakeDirConfig::sftpMakeDir() {
    if (openSession() != 0) return -1;
    // Built before the call, because libssh2 wants a call that returned EAGAIN repeated with the
    // same arguments.
    const std::string path = serverPath(makedirPath());
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            LIBSSH2_SFTP* sftp = sftpSessionLocked();
            if (!sftp) return -1;
            return libssh2_sftp_mkdir_ex(sftp, path.data(), static_cast<unsigned int>(path.size()), 0755);
        },
        wait);
    // Both are checked: rc counts only if the wait ended as ready.
    if (wait != WaitResult::ready || rc != 0) return -1;
    // Having no task is no failure; the folder exists by now.
    if (auto task = sftpTask()) {
        task->setRemoteFileName(dirName());
        task->setRemoteFilePath(targetPath());
    }
    return 0;
}
