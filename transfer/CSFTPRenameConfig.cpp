/*
 * Renames an entry within a single remote folder: both names are joined to the same targetPath, so
 * the entry stays in its folder as long as the names are plain ones. The setters must run before
 * sftpRename, which checks the lengths, opens the session, opens the folder as a test and then
 * sends the rename. Any step that fails ends the run with -1, and the later steps are not tried.
 */
#include "transfer/CSFTPRenameConfig.h"

#include "platform/services/LockedField.h"
#include "platform/services/TextUtils.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

std::string CSFTPRenameConfig::targetPath() const { return platform::LockedField::read(mutex_, targetPath_); }

void CSFTPRenameConfig::setTargetPath(std::string v) {
    platform::LockedField::replace(mutex_, targetPath_, std::move(v));
}

std::string CSFTPRenameConfig::srcFileName() const { return platform::LockedField::read(mutex_, srcFileName_); }

void CSFTPRenameConfig::setSrcFileName(std::string v) {
    platform::LockedField::replace(mutex_, srcFileName_, std::move(v));
}

std::string CSFTPRenameConfig::decFileName() const { return platform::LockedField::read(mutex_, decFileName_); }

void CSFTPRenameConfig::setDecFileName(std::string v) {
    platform::LockedField::replace(mutex_, decFileName_, std::move(v));
}

std::string CSFTPRenameConfig::srcFilePathWithName() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath(), srcFileName());
}

std::string CSFTPRenameConfig::decFilePathWithName() const {
    return platform::TextUtils::pathByAppendingComponent(targetPath(), decFileName());
}

int64_t CSFTPRenameConfig::sftpRename() {
    // Checked before connecting, so an overlong path costs no log-in. The limit counts bytes of
    // the joined path, not characters: 4095 pass, 4096 are refused.
    if (srcFilePathWithName().size() > kMaxPathLength || decFilePathWithName().size() > kMaxPathLength) return -1;
    if (openSession() != 0) return -1;
    // Both paths are fixed here, so a setter called later cannot change them between repeated
    // attempts of the call.
    const std::string source = serverPath(srcFilePathWithName());
    const std::string target = serverPath(decFilePathWithName());
    // Proves that the folder exists and is readable.
    if (openRemoteDirectory(targetPath()) != 0) return -1;
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            LIBSSH2_SFTP* sftp = sftpSessionLocked();
            if (!sftp) return -1;
            return libssh2_sftp_rename_ex(sftp, source.data(), static_cast<unsigned int>(source.size()),
                                          target.data(), static_cast<unsigned int>(target.size()),
                                          LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                                              LIBSSH2_SFTP_RENAME_NATIVE);
        },
        wait);
    // A wait that did not end as ready gives -1 whatever rc holds.
    return wait == WaitResult::ready && rc == 0 ? 0 : -1;
}
