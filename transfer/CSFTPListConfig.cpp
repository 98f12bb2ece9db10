/*
 * Lists one remote folder and turns the server's entries into file objects. Each entry arrives as
 * a name and a text line: the line is parsed for size, time and kind, while the name comes from
 * the server's own name field when there is one. Results gather in a private list and reach the
 * shared array only after the folder was read to its end, so a failed listing adds nothing.
 */
#include "transfer/CSFTPListConfig.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/LockedField.h"
#include "platform/services/TextUtils.h"
#include "transfer/ParseListLine.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <cstring>
#include <vector>

std::string CSFTPListConfig::listPath() const { return platform::LockedField::read(mutex_, listPath_); }

void CSFTPListConfig::setListPath(std::string v) { platform::LockedField::replace(mutex_, listPath_, std::move(v)); }

std::shared_ptr<CSFTPListConfig::FileArray> CSFTPListConfig::fileArray() const {
    return platform::LockedField::read(mutex_, fileArray_);
}

void CSFTPListConfig::setFileArray(std::shared_ptr<FileArray> v) {
    platform::LockedField::replace(mutex_, fileArray_, std::move(v));
}

// Turns one parsed line into a file object, or drops it silently when its name cannot be used. The
// parsed name has no terminator to rely on, so it is copied by its length.
void CSFTPListConfig::addFiles(const parse_handle& handle, std::string_view serverName) {
    std::string name = serverName.empty() ? std::string(handle.entryName ? handle.entryName : "",
                                                        handle.entryName ? static_cast<size_t>(handle.entryNameLength) : 0)
                                          : std::string(serverName);
    // A name too long to keep is skipped, never cut: a cut name would be
    // another file's name.
    if (name.empty() || name.size() > static_cast<size_t>(kListNameMaxLength)) return;
    if (name.find('\0') != std::string::npos) return;
    // With hidden files shown, only the two folder links are dropped. Otherwise the leading dot
    // covers those as well, and the parser's hidden mark also counts.
    if (showHidden_) {
        if (name == "." || name == "..") return;
    } else if (name[0] == '.' || handle.isHidden == 1) {
        return;
    }
    if (!platform::TextUtils::isValidUTF8(name)) return;
    auto file = std::make_shared<CFileObject>();
    file->setStringFileName(name);
    file->setStringFilePath(listPath());
    file->setFileSize(handle.entrySize);
    file->setModifyTimeWithGMT(handle.entryTime);
    // An entry is a folder only when it can be entered and not fetched; with both marks, or
    // neither, it is listed as a file.
    if (handle.canEnter == 1 && handle.canFetch == 0) {
        file->addFileFlag(CFileObject::kFlagFolder);
    } else {
        file->addFileFlag(CFileObject::kFlagFile);
    }
    file->addFileFlag(CFileObject::kFlagRemoteListing);
    gathered_.push_back(std::move(file));
}

int64_t CSFTPListConfig::sftpList() {
    gathered_.clear();
    // Read once per listing, so a switch changed half-way cannot mix two rules in one result.
    showHidden_ = Utils::switchValueForKey(Utils::kShowHiddenFileKey);
    if (openSession() != 0) return -1;
    if (openRemoteDirectory(listPath()) != 0) return -1;

    std::vector<char> name(4096);
    std::vector<char> longEntry(4096);
    bool broken = false;
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        WaitResult wait = WaitResult::ready;
        // Clearing the buffers and offering the server one byte less than their size keeps a zero
        // at the end, which the strlen below depends on.
        std::memset(name.data(), 0, name.size());
        std::memset(longEntry.data(), 0, longEntry.size());
        const int rc = runCall(
            [&](LIBSSH2_SESSION*) {
                LIBSSH2_SFTP_HANDLE* handle = sftpHandleLocked();
                if (!handle) return -1;
                return libssh2_sftp_readdir_ex(handle, name.data(), name.size() - 1, longEntry.data(),
                                               longEntry.size() - 1, &attrs);
            },
            wait);
        if (wait != WaitResult::ready) {
            if (wait == WaitResult::timedOut) setTaskErrorCode(TaskErrorCode::kTimeout);
            broken = true;
            break;
        }
        if (rc == 0) break;  // end of the folder
        if (rc < 0) {
            // A listing that broke off half-way is a failure, not a shorter list.
            broken = true;
            break;
        }
        // A positive result is the length of the name in bytes.
        const std::string_view serverName(name.data(), static_cast<size_t>(rc));
        // The line ends at its first carriage return or line feed.
        size_t length = std::strlen(longEntry.data());
        for (size_t i = 0; i < length; ++i) {
            if (longEntry[i] == '\r' || longEntry[i] == '\n') {
                length = i;
                break;
            }
        }
        if (length == 0) continue;
        parse_handle parsed;
        if (parseListLine(parsed, longEntry.data(), static_cast<int32_t>(length)) != 1) continue;
        addFiles(parsed, serverName);
        // Tested after adding: exactly maxListEntries() files pass, and one more fails the whole
        // listing.
        if (gathered_.size() > maxListEntries()) {
            setTaskErrorCode(TaskErrorCode::kList);
            broken = true;
            break;
        }
    }
    // Reached from every way out of the loop, so the connection is released before the outcome is
    // decided.
    closeSession();
    if (broken) {
        gathered_.clear();
        return -1;
    }
    // New files go after those already in the array; without an array the listing still succeeds
    // and its files are dropped.
    if (auto array = fileArray()) {
        array->insert(array->end(), gathered_.begin(), gathered_.end());
    }
    gathered_.clear();
    return 0;
}
