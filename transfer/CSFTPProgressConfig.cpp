#include "transfer/CSFTPProgressConfig.h"

#include "transfer/CSFTPTask.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSFTPWrapperInterface.h"
#include "transfer/SftpBlockCache.h"
#include "transfer/TaskLocalPlaces.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/TextUtils.h"

#include <libssh2.h>
#include <libssh2_sftp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

bool CSFTPProgressConfig::openFileStreamWithMode(const std::string& path, const std::string& mode) {
    if (fileStream_) return false;
    fileStream_ = platform::ContainerRoot::openStream(path, mode);
    return fileStream_ != nullptr;
}

bool CSFTPProgressConfig::closeFileStream() {
    if (!fileStream_) return true;
    // The close's answer tells whether the last write reached the file.
    return std::fclose(fileStream_.release()) == 0;
}

TransferOutcome CSFTPProgressConfig::abandon(TransferOutcome answer) {
    closeFileStream();
    closeSession();
    return answer;
}

void CSFTPProgressConfig::postProgress() {
    auto task = sftpTask();
    auto wrapper = sftpWrapper();
    if (!task || !wrapper) return;
    task->setErrorCode(TaskErrorCode::kNone);
    const uint64_t total = task->totalSize();
    // An empty file counts as complete.
    task->setTaskProgress(total == 0 ? 1.0
                                     : static_cast<double>(static_cast<float>(task->currentSize()) /
                                                           static_cast<float>(total)));
    wrapper->postInterface(std::make_shared<CSFTPWrapperInterface>(CSFTPWrapperInterface::kTransferProgress, task));
}

bool CSFTPProgressConfig::remoteFileSize(uint64_t& size) {
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            LIBSSH2_SFTP_HANDLE* handle = sftpHandleLocked();
            if (!handle) return -1;
            return libssh2_sftp_fstat_ex(handle, &attrs, 0);
        },
        wait);
    if (wait != WaitResult::ready || rc != 0 || !(attrs.flags & LIBSSH2_SFTP_ATTR_SIZE)) return false;
    size = attrs.filesize;
    return true;
}

bool CSFTPProgressConfig::seekRemote(uint64_t offset) {
    auto lock = lockLibrary();
    LIBSSH2_SFTP_HANDLE* handle = sftpHandleLocked();
    if (!handle) return false;
    libssh2_sftp_seek64(handle, offset);
    return true;
}

TransferOutcome CSFTPProgressConfig::sftpDownload() { return download(false); }
TransferOutcome CSFTPProgressConfig::sftpResumeDownload() { return download(true); }
TransferOutcome CSFTPProgressConfig::sftpUpload() { return upload(false); }
TransferOutcome CSFTPProgressConfig::sftpResumeUpload() { return upload(true); }

TransferOutcome CSFTPProgressConfig::download(bool resume) {
    auto task = sftpTask();
    if (!task) return TransferOutcome::failed;
    SftpBlockCache::Scope packets;
    if (openSession() != 0) return failedOrCancelled();
    const std::string cachePath = task->stringTaskCachePath();
    // The cache is opened first: a resume goes on from the size of the file
    // opened (one set aside for another link to it starts afresh), never of
    // what stood at its name.
    if (!openFileStreamWithMode(cachePath, resume ? "ab+" : "wb+")) return abandon(TransferOutcome::failed);
    struct stat held {};
    uint64_t offset = resume && ::fstat(::fileno(fileStream_.get()), &held) == 0 && held.st_size > 0
                          ? static_cast<uint64_t>(held.st_size)
                          : 0;
    task->setCurrentSize(offset);
    const auto remotePath = task->stringRemoteFilePathWithName();
    if (!remotePath) return abandon(TransferOutcome::failed);
    if (openRemoteFileWithFlag(*remotePath, kOpenRead) != 0) return failedOrCancelled();
    uint64_t total = 0;
    if (!remoteFileSize(total)) return abandon(failedOrCancelled());
    task->setTotalSize(total);
    // A cache file longer than the remote file can never be completed.
    if (offset > total) return abandon(TransferOutcome::failed);
    if (resume && offset > 0 && !seekRemote(offset)) return abandon(TransferOutcome::failed);

    // Every read asks for the whole buffer: libssh2 keeps four times the
    // size asked for in flight, and the amount asked for never shrinks
    // within a buffer.
    std::vector<char> buffer(kReadSize);
    bool failed = false;
    for (;;) {
        if (currentCancelled()) return abandon(TransferOutcome::cancelled);
        WaitResult wait = WaitResult::ready;
        ssize_t got = 0;
        runCall(
            [&](LIBSSH2_SESSION*) {
                LIBSSH2_SFTP_HANDLE* handle = sftpHandleLocked();
                if (!handle) {
                    got = -1;
                    return -1;
                }
                got = libssh2_sftp_read(handle, buffer.data(), buffer.size());
                return got == LIBSSH2_ERROR_EAGAIN ? LIBSSH2_ERROR_EAGAIN : 0;
            },
            wait);
        if (wait == WaitResult::cancelled) return abandon(TransferOutcome::cancelled);
        if (wait != WaitResult::ready || got < 0) {
            failed = true;
            break;
        }
        if (got == 0) break;
        const size_t filled = static_cast<size_t>(got);
        const size_t written = std::fwrite(buffer.data(), 1, filled, fileStream_.get());
        task->setCurrentSize(task->currentSize() + written);
        // A local file that takes less than it is given (a full disk) fails
        // the run; what was written stays for a resume.
        if (written != filled) {
            failed = true;
            break;
        }
        postProgress();
    }
    postProgress();
    if (!closeFileStream()) failed = true;
    const bool complete = !failed && task->currentSize() == total;
    // A session is kept for the next transfer only with its read handle
    // closed and confirmed, nothing left pending on it.
    endSession(complete && closeRemoteHandle());
    if (!complete) return failedOrCancelled();
    if (!task->moveCacheToTargetPath()) return TransferOutcome::failed;
    return TransferOutcome::done;
}

bool CSFTPProgressConfig::uploadNamesUsable() const {
    auto task = sftpTask();
    if (!task) return false;
    if (task->stringTaskFilePathWithName() && CTaskObject::relativePathParts(task->remoteFileName().value_or("")))
        return true;
    std::fprintf(stderr, "quillmere: an upload was refused: its name is not a path inside the folders it goes between\n");
    return false;
}

bool CSFTPProgressConfig::isRemoteFolder(const std::string& requested) {
    const std::string path = serverPath(requested);
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            LIBSSH2_SFTP* sftp = sftpSessionLocked();
            if (!sftp) return -1;
            return libssh2_sftp_stat_ex(sftp, path.data(), static_cast<unsigned int>(path.size()), LIBSSH2_SFTP_STAT,
                                        &attrs);
        },
        wait);
    return wait == WaitResult::ready && rc == 0 && (attrs.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) &&
           LIBSSH2_SFTP_S_ISDIR(attrs.permissions);
}

bool CSFTPProgressConfig::makeRemoteFolders(const std::string& name, bool nameIsFolder) {
    auto task = sftpTask();
    const auto parts = CTaskObject::relativePathParts(name);
    if (!task || !parts) return false;
    std::string path = task->remoteFilePath().value_or("");
    const size_t folders = nameIsFolder ? parts->size() : parts->size() - 1;
    for (size_t i = 0; i < folders; ++i) {
        path = platform::TextUtils::pathByAppendingComponent(path, (*parts)[i]);
        if (isRemoteFolder(path)) continue;
        const std::string onServer = serverPath(path);
        WaitResult wait = WaitResult::ready;
        runCall(
            [&](LIBSSH2_SESSION*) {
                LIBSSH2_SFTP* sftp = sftpSessionLocked();
                if (!sftp) return -1;
                return libssh2_sftp_mkdir_ex(sftp, onServer.data(), static_cast<unsigned int>(onServer.size()), 0755);
            },
            wait);
        if (wait == WaitResult::cancelled) return false;
        // Made now, or by someone else meanwhile: either way it is there.
        if (isRemoteFolder(path)) continue;
        std::fprintf(stderr, "quillmere: upload of %s failed: the folder %s could not be created on the server\n",
                     platform::TextUtils::shownText(name).c_str(), platform::TextUtils::shownText(path).c_str());
        return false;
    }
    return true;
}

TransferOutcome CSFTPProgressConfig::upload(bool resume) {
    auto task = sftpTask();
    if (!task) return TransferOutcome::failed;
    SftpBlockCache::Scope packets;
    if (!uploadNamesUsable()) {
        setTaskErrorCode(TaskErrorCode::kOther);
        return TransferOutcome::failed;
    }
    // Opened now, from its place, without following a link: what is sent is
    // what this descriptor reads, whatever stands at its path later. Nothing
    // is made on the server for a file refused.
    uint64_t refused = 0;
    auto source = TaskLocalPlaces::openUploadSource(*task, &refused);
    if (!source) {
        if (refused) setTaskErrorCode(refused);
        return TransferOutcome::failed;
    }
    if (openSession() != 0) return failedOrCancelled();
    if (source->isFolder) {
        // A folder sent on its own (an empty one) is made on the server.
        if (!makeRemoteFolders(task->remoteFileName().value_or(""), true)) return abandon(failedOrCancelled());
        task->setTaskProgress(1.0);
        return abandon(TransferOutcome::done);
    }
    if (!makeRemoteFolders(task->remoteFileName().value_or(""), false)) return abandon(failedOrCancelled());
    // A resume keeps what the server holds; a file not (or no longer) there
    // is made empty, and the upload starts from 0.
    const uint64_t flags = resume ? (kOpenRead | kOpenWrite | kOpenCreate) : (kOpenWrite | kOpenCreate | kOpenTruncate);
    const auto remotePath = task->stringRemoteFilePathWithName();
    if (!remotePath) return abandon(TransferOutcome::failed);
    if (openRemoteFileWithFlag(*remotePath, flags) != 0) return failedOrCancelled();
    // The size found at the open is the size sent.
    const uint64_t total = source->size;
    task->setTotalSize(total);
    fileStream_.reset(::fdopen(source->file.get(), "rb"));
    if (!fileStream_) return abandon(TransferOutcome::failed);
    source->file.release();
    uint64_t offset = 0;
    if (resume) {
        if (!remoteFileSize(offset)) return abandon(failedOrCancelled());
        // A remote file longer than the local one is not a part of it.
        if (offset > total) return abandon(TransferOutcome::failed);
        if (!seekRemote(offset) || fseeko(fileStream_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return abandon(TransferOutcome::failed);
    }
    task->setCurrentSize(offset);

    // The buffer holds what was handed to libssh2 but not yet acknowledged
    // (from begin) and what is still to be sent (up to end). libssh2 sends
    // all of it at once, so it is topped up whenever less than the in-flight
    // amount is outstanding; what is outstanding moves to the front only
    // when the top-up would pass the end of the buffer.
    const size_t topUpTo = kWriteInFlight + kWriteTopUp;
    std::vector<char> buffer(2 * topUpTo);
    size_t begin = 0;
    size_t end = 0;
    // What is read is bounded by the size at the open: a file that grows
    // meanwhile is sent as it was found (and one cut short fails below).
    uint64_t leftToRead = total - offset;
    bool endOfFile = false;
    bool failed = false;
    for (;;) {
        if (!endOfFile && end - begin < kWriteInFlight) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(topUpTo - (end - begin), leftToRead));
            if (end + want > buffer.size()) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            const size_t count = want ? std::fread(buffer.data() + end, 1, want, fileStream_.get()) : 0;
            end += count;
            leftToRead -= count;
            if (count < want || leftToRead == 0) {
                endOfFile = true;
                if (std::ferror(fileStream_.get())) {
                    failed = true;
                    break;
                }
            }
        }
        if (begin == end) break;
        if (currentCancelled()) return abandon(TransferOutcome::cancelled);
        WaitResult wait = WaitResult::ready;
        ssize_t put = 0;
        runCall(
            [&](LIBSSH2_SESSION*) {
                LIBSSH2_SFTP_HANDLE* handle = sftpHandleLocked();
                if (!handle) {
                    put = -1;
                    return -1;
                }
                put = libssh2_sftp_write(handle, buffer.data() + begin, end - begin);
                return put == LIBSSH2_ERROR_EAGAIN ? LIBSSH2_ERROR_EAGAIN : 0;
            },
            wait);
        if (wait == WaitResult::cancelled) return abandon(TransferOutcome::cancelled);
        if (wait != WaitResult::ready || put <= 0) {
            failed = true;
            break;
        }
        begin += static_cast<size_t>(put);
        task->setCurrentSize(task->currentSize() + static_cast<uint64_t>(put));
        postProgress();
    }
    postProgress();
    closeFileStream();
    // The server confirms the close once the data is stored.
    if (!failed && !closeRemoteHandle()) failed = true;
    const bool complete = !failed && task->currentSize() == total;
    endSession(complete);
    if (!complete) return failedOrCancelled();
    return TransferOutcome::done;
}
