/*
 * Removes a chosen set of remote files and empty folders over one SFTP session. The list is first
 * turned into plain path and kind pairs, so bad input is refused before any connection is opened;
 * then the session is opened, paths are expanded and the removals run one after another.
 */
#include "transfer/CSFTPDeleteConfig.h"

#include "core/CFileObject.h"
#include "platform/services/LockedField.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

std::vector<std::shared_ptr<CFileObject>> CSFTPDeleteConfig::deleteArray() const {
    return platform::LockedField::read(mutex_, deleteArray_);
}

void CSFTPDeleteConfig::setDeleteArray(std::vector<std::shared_ptr<CFileObject>> v) {
    platform::LockedField::replace(mutex_, deleteArray_, std::move(v));
}

int64_t CSFTPDeleteConfig::sftpDelete() {
    struct Entry {
        std::string path;
        bool folder;
    };
    std::vector<Entry> entries;
    for (const auto& file : deleteArray()) {
        if (!file) continue;
        const bool folder = file->checkFileFlag(CFileObject::kFlagFolder);
        if (!folder && !file->checkFileFlag(CFileObject::kFlagFile)) continue;
        const auto path = file->stringFilePathWithName();
        // One absent, empty or overlong path refuses the whole request while nothing has been sent
        // yet.
        if (!path || path->empty() || path->size() > kMaxPathLength) return -1;
        entries.push_back({*path, folder});
    }
    if (openSession() != 0) return -1;
    // Expanding "~" asks the server, so it has to follow openSession.
    for (auto& entry : entries) entry.path = serverPath(entry.path);
    for (const auto& entry : entries) {
        WaitResult wait = WaitResult::ready;
        const int rc = runCall(
            [&](LIBSSH2_SESSION*) {
                // Fetched again on each attempt, because the session may be closed while runCall
                // waits outside the lock.
                LIBSSH2_SFTP* sftp = sftpSessionLocked();
                if (!sftp) return -1;
                const auto length = static_cast<unsigned int>(entry.path.size());
                return entry.folder ? libssh2_sftp_rmdir_ex(sftp, entry.path.data(), length)
                                    : libssh2_sftp_unlink_ex(sftp, entry.path.data(), length);
            },
            wait);
        if (wait != WaitResult::ready || rc != 0) return -1;
    }
    return 0;
}
