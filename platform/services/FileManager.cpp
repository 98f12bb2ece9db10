/*
 * Performs file and folder work with Linux system calls, by path or relative to an open folder
 * descriptor. The public methods check their arguments and hand the longer jobs to the helpers in
 * the unnamed namespaces, whose errno values fail and failOpt turn into the caller's error_code.
 * Atomic writes go through a temporary file that is renamed into place, copies and removals
 * recurse through folder descriptors, and moves first try a rename that cannot replace. The flush
 * counters are the only state here that threads share.
 */
#include "platform/services/FileManager.h"

#include "platform/services/Container.h"
#include "platform/services/TextUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

// FileManager::flushCounts(): every flush of the process, whatever the thread.
std::atomic<uint64_t> gFileFlushes{0};
// Relaxed order is enough, as the counters guard no other data. They are raised before the system
// call, so a flush that fails is counted too.
std::atomic<uint64_t> gFolderFlushes{0};
std::atomic<uint64_t> gFileSystemFlushes{0};

// File flushes go through here so that the count stays complete; errno from fsync is left for the
// caller to read.
int countedFileFlush(int fd) {
    gFileFlushes.fetch_add(1, std::memory_order_relaxed);
    return ::fsync(fd);
}

// Answers false so that a method can report and leave in one statement. Nothing here clears the
// code on success, so callers must go by the result and not by an error_code left from an earlier
// call.
bool fail(std::error_code* error, int err) {
    if (error) *error = std::error_code(err, std::generic_category());
    return false;
}

// The same for methods that answer an optional. T has to be named at the call, as the arguments do
// not reveal it.
template <typename T>
std::optional<T> failOpt(std::error_code* error, int err) {
    fail(error, err);
    return std::nullopt;
}

// Closes a descriptor when it leaves scope.
struct Fd {
    // Negative means nothing is held, so the result of a failed open can be stored directly.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number twice, and the second close could hit a descriptor given
    // out in the meantime.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Hands the descriptor to the caller, who must close it: used before a close whose result is
    // checked, and where another function takes the descriptor over.
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// write may accept fewer bytes than offered, so the loop goes on from `done`: if 60 of 100 bytes
// are taken, the next call offers 40. On false errno still holds the cause, which callers read at
// once. Empty input makes no call and succeeds.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Lists a folder opened as `dirFd` (the descriptor is taken over).
std::optional<std::vector<std::string>> listFd(int dirFd, int* err) {
    // On success the stream owns the descriptor and closedir closes it; on failure it does not, so
    // the error branch closes it by hand.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        *err = errno;
        ::close(dirFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; a cleared errno tells the two apart.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    // Saved before closedir, which may set errno itself.
    int readErr = errno;
    ::closedir(dir);
    if (readErr != 0) {
        *err = readErr;
        return std::nullopt;
    }
    // The order of readdir depends on the file system. Sorting by bytes makes listings repeatable,
    // with "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Removes every entry of the folder `dirFd` and below, never following links.
bool removeContents(int dirFd, int* err) {
    // listFd closes the descriptor it is given, while dirFd is still needed for the entries below,
    // so a duplicate is handed over.
    int dupFd = ::dup(dirFd);
    if (dupFd < 0) {
        *err = errno;
        return false;
    }
    auto names = listFd(dupFd, err);
    if (!names) return false;
    bool ok = true;
    // One failing entry does not end the loop: the rest are still removed, err keeps the last
    // failure and the result is false.
    for (const auto& name : *names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The entry vanished after the listing, which is the wanted outcome and no failure.
            if (errno == ENOENT) continue;
            *err = errno;
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the folder was swapped for a link after fstatat,
            // so the recursion stays inside the tree.
            int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                *err = errno;
                ok = false;
                continue;
            }
            bool childOk = removeContents(child, err);
            ::close(child);
            // Removing a folder that still has entries would fail with ENOTEMPTY and hide the real
            // cause already in err.
            if (!childOk) {
                ok = false;
                continue;
            }
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                *err = errno;
                ok = false;
            }
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            *err = errno;
            ok = false;
        }
    }
    return ok;
}

// Copies the open file `in` to `target` in the folder `dirFd` (AT_FDCWD: a
// path), made anew (O_EXCL) and never a link followed.
bool copyOpenFile(int in, int dirFd, const std::string& target, mode_t mode, int* err) {
    // A taken name fails with EEXIST and returns here, before the clean-up at the end, so a file
    // made by someone else is not unlinked.
    Fd out(::openat(dirFd, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 07777));
    if (out.fd < 0) {
        *err = errno;
        return false;
    }
    // The buffer holds 65536 bytes (1 << 16), so a file of 150000 bytes takes at least three
    // reads.
    std::vector<uint8_t> buf(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out.fd, buf.data(), static_cast<size_t>(n))) {
            *err = errno;
            ok = false;
            break;
        }
    }
    // fsync answers EINVAL where the target does not support flushing; the copy still counts as
    // good then.
    if (ok && countedFileFlush(out.fd) != 0 && errno != EINVAL) {
        *err = errno;
        ok = false;
    }
    // close can report a late write error, so its result matters. release() comes first to keep
    // the destructor from closing again, and an earlier error is not overwritten.
    if (::close(out.release()) != 0 && ok) {
        *err = errno;
        ok = false;
    }
    // Past the open above the file is this call's own, so a partial copy can be removed by name.
    if (!ok) ::unlinkat(dirFd, target.c_str(), 0);
    return ok;
}

bool copyFileContents(const std::string& source, int dirFd, const std::string& target, mode_t mode, int* err) {
    // copyTree saw a regular file under this name; if it has become a link since, O_NOFOLLOW fails
    // the open.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.fd < 0) {
        *err = errno;
        return false;
    }
    return copyOpenFile(in.fd, dirFd, target, mode, err);
}

// Copies `source` (by its path) to `target` in the folder `dirFd` (AT_FDCWD:
// a path); each folder made is then opened without following a link and
// filled through its descriptor.
bool copyTree(const std::string& source, int dirFd, const std::string& target, int* err, bool* created = nullptr) {
    // lstat looks at a link itself, so links are copied as links. `created` is set once the top
    // folder or link exists and is not passed down the recursion; after a failure the caller reads
    // it to decide whether there is something to remove.
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        *err = errno;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the reported length, or 256 bytes where the file system reports 0.
        // readlink adds no terminator, so the string is cut to the returned count: a target of 5
        // bytes gets a buffer of 6 and ends with length 5.
        std::string dest(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(source.c_str(), dest.data(), dest.size());
        if (n < 0) {
            *err = errno;
            return false;
        }
        dest.resize(static_cast<size_t>(n));
        if (::symlinkat(dest.c_str(), dirFd, target.c_str()) != 0) {
            *err = errno;
            return false;
        }
        if (created) *created = true;
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        // The owner needs full rights while the folder is filled: a source of mode 0555 is
        // requested as 0755, and fchmod sets 0555 after the last entry. Setting it earlier would
        // block making the entries.
        if (::mkdirat(dirFd, target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
            *err = errno;
            return false;
        }
        if (created) *created = true;
        Fd made(::openat(dirFd, target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.fd < 0) {
            *err = errno;
            return false;
        }
        Fd sourceFd(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sourceFd.fd < 0) {
            *err = errno;
            return false;
        }
        // listFd closes the source descriptor whether it succeeds or not, hence release().
        auto names = listFd(sourceFd.release(), err);
        if (!names) return false;
        for (const auto& name : *names) {
            // The first failure ends the copy, unlike in removeContents. What was made so far
            // stays for the caller of the outermost call to remove.
            if (!copyTree(source + "/" + name, made.fd, name, err)) return false;
        }
        ::fchmod(made.fd, st.st_mode & 07777);
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        // copyFileContents removes its own partial file on failure.
        return copyFileContents(source, dirFd, target, st.st_mode, err);
    }
    *err = ENOTSUP;  // devices, sockets and pipes are not copied
    return false;
}

FileAttributes attributesOf(const struct stat& st) {
    FileAttributes a;
    if (S_ISREG(st.st_mode)) a.type = FileType::regular;
    else if (S_ISDIR(st.st_mode)) a.type = FileType::directory;
    else if (S_ISLNK(st.st_mode)) a.type = FileType::symbolicLink;
    else a.type = FileType::other;
    // For a link this is the length of its target text, not the size of the file it points to.
    a.size = static_cast<uint64_t>(st.st_size);
    // Nanoseconds become the fraction: 10 s and 500000000 ns give 10.5.
    a.modificationDate = Date(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
    // The mask drops the file type bits: 0100644 becomes 0644. Set-id and sticky bits are kept.
    a.permissions = st.st_mode & 07777;
    return a;
}

// Also false when the path cannot be examined. A link to a folder counts as no folder, which keeps
// subpathsOfDirectory from entering it.
bool isDirectoryNoFollow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) {
    struct stat st {};
    // stat follows links, so a dangling link counts as absent. The flag is written in that case
    // too, so a caller does not read an unset value.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::isDirectory(const std::string& path) {
    bool dir = false;
    return fileExistsAtPath(path, &dir) && dir;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediateDirectories,
                                  std::error_code* error) {
    if (path.empty()) return fail(error, ENOENT);
    if (!withIntermediateDirectories) {
        // Without intermediate levels an existing folder is a failure (EEXIST), while the walk
        // below accepts it. In both forms the process's umask may reduce 0755.
        if (::mkdir(path.c_str(), 0755) != 0) return fail(error, errno);
        return true;
    }
    // Walk down from the top, making each missing level.
    size_t pos = 0;
    for (;;) {
        // The search starts one past the last slash, so a leading slash does not yield an empty
        // level. For "/a/b" the rounds make "/a" and then "/a/b", where substr with npos takes the
        // whole path.
        size_t slash = path.find('/', pos + 1);
        std::string part = path.substr(0, slash);
        if (!part.empty() && part != "/") {
            if (::mkdir(part.c_str(), 0755) != 0) {
                int err = errno;
                // mkdir is tried without a check beforehand, so a level made meanwhile by another
                // process does no harm. EEXIST passes for a folder or a link to one; a file in the
                // way gives ENOTDIR.
                if (err != EEXIST) return fail(error, err);
                if (!isDirectory(part)) return fail(error, ENOTDIR);
            }
        }
        if (slash == std::string::npos) break;
        pos = slash;
    }
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path,
                                                                         bool includeHidden,
                                                                         std::error_code* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failOpt<std::vector<std::string>>(error, errno);
    int err = 0;
    auto names = listFd(fd, &err);
    if (!names) return failOpt<std::vector<std::string>>(error, err);
    if (!includeHidden) {
        names->erase(std::remove_if(names->begin(), names->end(),
                                    [](const std::string& n) { return !n.empty() && n[0] == '.'; }),
                     names->end());
    }
    return names;
}

std::optional<std::vector<std::string>> FileManager::subpathsOfDirectory(const std::string& path,
                                                                         std::error_code* error) {
    auto top = contentsOfDirectory(path, true, error);
    if (!top) return std::nullopt;
    std::vector<std::string> out;
    // Depth-first, a folder before its contents; `pending` holds relative paths.
    std::vector<std::string> pending(top->rbegin(), top->rend());
    // The reversed pushes make the pops come in sorted order. For a folder `a` holding `b`, beside
    // a file `c`, pending starts as c, a; the pops give a, then a/b, then c.
    while (!pending.empty()) {
        std::string rel = std::move(pending.back());
        pending.pop_back();
        out.push_back(rel);
        std::string full = path + "/" + rel;
        // A link to a folder is listed but not entered, so links that form a circle cannot keep
        // the walk going.
        if (!isDirectoryNoFollow(full)) continue;
        auto names = contentsOfDirectory(full, true);
        if (!names) continue;  // an unreadable sub-folder is listed but not entered
        for (auto it = names->rbegin(); it != names->rend(); ++it) pending.push_back(rel + "/" + *it);
    }
    return out;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, std::error_code* error) {
    struct stat st {};
    // lstat describes a link itself, whereas fileSize follows it to the file behind.
    if (::lstat(path.c_str(), &st) != 0) return failOpt<FileAttributes>(error, errno);
    return attributesOf(st);
}

std::optional<uint64_t> FileManager::fileSize(const std::string& path, std::error_code* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failOpt<uint64_t>(error, errno);
    // Sizes are given for regular files alone; a folder is told apart by EISDIR, other kinds give
    // EINVAL.
    if (!S_ISREG(st.st_mode)) return failOpt<uint64_t>(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return static_cast<uint64_t>(st.st_size);
}

bool FileManager::copyItem(const std::string& source, const std::string& target, std::error_code* error) {
    if (source.empty() || target.empty()) return fail(error, ENOENT);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail(error, errno);
    // lstat again, so that even a dangling link at the target counts as taken. The calls that
    // create the item refuse an existing name as well, so one that appears after this check still
    // fails with EEXIST.
    if (::lstat(target.c_str(), &st) == 0) return fail(error, EEXIST);
    int err = 0;
    bool created = false;
    if (!copyTree(source, AT_FDCWD, target, &err, &created)) {
        // Remove only what this copy made; an item that appeared meanwhile under
        // the target name is left alone.
        if (created) removeItem(target);
        return fail(error, err);
    }
    return true;
}

bool FileManager::copyFileAt(int fromFolderFd, const std::string& name, int toFolderFd, const std::string& toName,
                             uint32_t mode, std::error_code* error) {
    if (!isPlainEntryName(name) || !isPlainEntryName(toName)) return fail(error, EINVAL);
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer. The type is then checked on
    // the descriptor, so the item checked is the item copied.
    Fd in(::openat(fromFolderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.fd < 0) return fail(error, errno);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return fail(error, errno);
    if (!S_ISREG(st.st_mode)) return fail(error, ENOTSUP);
    int err = 0;
    // The mode comes from the caller; the permissions of the source are not carried over.
    if (!copyOpenFile(in.fd, toFolderFd, toName, mode, &err)) return fail(error, err);
    return true;
}

bool FileManager::copyItemAt(const std::string& source, int folderFd, const std::string& name,
                             std::error_code* error) {
    if (source.empty()) return fail(error, ENOENT);
    if (!isPlainEntryName(name)) return fail(error, EINVAL);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail(error, errno);
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return fail(error, EEXIST);
    int err = 0;
    bool created = false;
    if (!copyTree(source, folderFd, name, &err, &created)) {
        // `created` stays false when a regular file fails, since copyOpenFile has already removed
        // its own partial file.
        if (created) removeItemAt(folderFd, name);
        return fail(error, err);
    }
    return true;
}

bool FileManager::moveItem(const std::string& source, const std::string& target, std::error_code* error) {
    if (source.empty() || target.empty()) return fail(error, ENOENT);
    struct stat st {};
    // Reports a missing source early and keeps its type for the fallbacks below.
    if (::lstat(source.c_str(), &st) != 0) return fail(error, errno);
    // RENAME_NOREPLACE makes the check and the move one step: a taken target fails with EEXIST
    // instead of being overwritten.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // The file system cannot rename without replacing.
        if (!S_ISDIR(st.st_mode)) {
            // link refuses an existing target too. The old name is dropped after the new one
            // exists, so the file has a name at every moment.
            if (::link(source.c_str(), target.c_str()) == 0) {
                ::unlink(source.c_str());
                return true;
            }
            err = errno;
            // These three mean that a further hard link is not possible here, so the plain rename
            // is tried; other errors, such as EEXIST, are final.
            if (err != EPERM && err != ENOTSUP && err != EMLINK) return fail(error, err);
        }
        // No hard links either (or a folder): check, then rename.
        struct stat tst {};
        if (::lstat(target.c_str(), &tst) == 0) return fail(error, EEXIST);
        if (::rename(source.c_str(), target.c_str()) == 0) return true;
        err = errno;
    }
    // EXDEV, from either rename, is the one error that leads on to a copy.
    if (err != EXDEV) return fail(error, err);
    // Another file system: copy, then remove the source.
    if (!copyItem(source, target, error)) return false;
    if (!removeItem(source, error)) return false;  // the copy stays: nothing is lost
    return true;
}

bool FileManager::removeItem(const std::string& path, std::error_code* error) {
    if (path.empty()) return fail(error, ENOENT);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(error, errno);
    // A link is unlinked itself, even when it points to a folder; its target is untouched.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return fail(error, errno);
        return true;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(error, errno);
    int err = 0;
    // A folder must be empty before rmdir accepts it. If anything could not be removed, the cause
    // from below is reported and rmdir is not tried.
    bool ok = removeContents(fd, &err);
    ::close(fd);
    if (!ok) return fail(error, err);
    if (::rmdir(path.c_str()) != 0) return fail(error, errno);
    return true;
}

bool FileManager::writeAtomically(const std::string& path, std::string_view text, uint32_t mode,
                                  std::error_code* error) {
    // Takes the text byte for byte, embedded zero bytes included.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return writeAtomically(path, bytes, mode, error);
}

namespace {

// A fresh hidden name beside `name` for its temporary file; the random part
// keeps two writers of one name apart.
std::string temporaryNameFor(const std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread needs no lock; each is seeded separately from random_device.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string tmp = "." + name + ".tmp-";
    // sizeof counts the terminating zero, so one is taken off: the index runs from 0 to 61 over 62
    // characters.
    for (int i = 0; i < 6; ++i) tmp += kLetters[random() % (sizeof kLetters - 1)];
    return tmp;
}

// Writes the bytes into a temporary file beside the target in the open
// folder, flushes it and renames it into place; without `replace` the rename
// never replaces an item.
bool writeThroughTemporaryAt(int dirFd, const std::string& name, const std::vector<uint8_t>& bytes, uint32_t mode,
                             bool replace, std::error_code* error, FileManager::Flush flush) {
    // The name is resolved relative to dirFd; one with a slash could lead to another folder.
    if (!FileManager::isPlainEntryName(name)) return fail(error, EINVAL);
    std::string tmp;
    Fd fd(-1);
    // A clash with an existing temporary name draws a new one, up to 100 times; any other error
    // ends the attempt at once.
    for (int attempt = 0; attempt < 100 && fd.fd < 0; ++attempt) {
        tmp = temporaryNameFor(name);
        // Made with 0600, so other users cannot read half-written contents. fchmod then sets the
        // requested mode exactly, which the mode given to open would not, as the umask reduces it.
        fd.fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd.fd < 0 && errno != EEXIST) return fail(error, errno);
    }
    if (fd.fd < 0) return fail(error, EEXIST);
    int err = 0;
    // The chain stops at its first failure, so errno belongs to the step that failed. With
    // Flush::none the flush is skipped.
    if (::fchmod(fd.fd, mode & 07777) != 0 || !writeAll(fd.fd, bytes.data(), bytes.size()) ||
        (flush != FileManager::Flush::none && countedFileFlush(fd.fd) != 0)) {
        err = errno;
    }
    // Closed before the rename, so that an error reported this late still keeps the new contents
    // from taking the name.
    if (::close(fd.release()) != 0 && err == 0) err = errno;
    // A rename within one folder swaps the name in one step: a reader opens either the old file or
    // the complete new one.
    if (err == 0 && replace && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) err = errno;
    if (err == 0 && !replace && ::renameat2(dirFd, tmp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        // err is set anew by the link. If that succeeds, the temporary name is a second name of
        // the finished file and is dropped.
        if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
            // The file system cannot rename without replacing; a hard link never replaces.
            err = ::linkat(dirFd, tmp.c_str(), dirFd, name.c_str(), 0) == 0 ? 0 : errno;
            if (err == 0) ::unlinkat(dirFd, tmp.c_str(), 0);
        }
    }
    // No failure up to here has changed the item under the target name; the temporary file is all
    // there is to clean up.
    if (err != 0) {
        ::unlinkat(dirFd, tmp.c_str(), 0);
        return fail(error, err);
    }
    // Make the rename itself durable.
    if (flush == FileManager::Flush::fileAndFolder) FileManager::syncDirectoryAt(dirFd);
    return true;
}

// The same for a path: its folder is opened as the path names it.
bool writeThroughTemporary(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t mode, bool replace,
                           std::error_code* error, FileManager::Flush flush = FileManager::Flush::fileAndFolder) {
    // A trailing slash leaves no file name to write to.
    if (path.empty() || path.back() == '/') return fail(error, EINVAL);
    std::string folder = TextUtils::deletingLastPathComponent(path);
    // A bare name such as "notes.txt" has no folder part and is meant relative to the working
    // directory.
    if (folder.empty()) folder = ".";
    Fd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0) return fail(error, errno);
    return writeThroughTemporaryAt(dirFd.fd, TextUtils::lastPathComponent(path), bytes, mode, replace, error, flush);
}

// Reads what is left of an open file; with `limit` set, stops with EFBIG once
// more than that many bytes arrive.
std::optional<std::vector<uint8_t>> readOpenFile(int fd, size_t expected, size_t limit, std::error_code* error) {
    std::vector<uint8_t> out;
    // The expected size merely saves reallocations; the loop reads to the end of the file, so one
    // that grew after fstat is still read in full, up to the limit.
    if (expected > 0) out.reserve(expected);
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failOpt<std::vector<uint8_t>>(error, errno);
        }
        if (n == 0) break;
        // out.size() does not pass limit, so the subtraction cannot wrap. With a limit of 100 and
        // 80 bytes held, 30 more exceed the 20 left and give EFBIG; exactly 20 would fit.
        if (static_cast<size_t>(n) > limit - out.size()) return failOpt<std::vector<uint8_t>>(error, EFBIG);
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// Opens a regular file for reading and fills its status; -1 with err set
// otherwise (EINVAL for anything that is not a regular file). The open does
// not block, so that a planted pipe cannot hold the reader; reads block again.
// With a folder's descriptor, `path` is one entry of it and a link is refused.
int openRegularFile(const std::string& path, struct stat& st, int& err, int dirFd = AT_FDCWD) {
    // By path, links are followed as usual; relative to a folder, a link could lead out of it.
    const int noFollow = dirFd == AT_FDCWD ? 0 : O_NOFOLLOW;
    Fd fd(::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow));
    if (fd.fd < 0) {
        err = errno;
        return -1;
    }
    if (::fstat(fd.fd, &st) != 0) {
        err = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
        return -1;
    }
    int flags = ::fcntl(fd.fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK);
    // The early returns above close the descriptor through Fd; release() passes it on to the
    // caller, who wraps it in an Fd again.
    return fd.release();
}

}  // namespace

bool FileManager::writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t mode,
                                  std::error_code* error, Flush flush) {
    return writeThroughTemporary(path, bytes, mode, true, error, flush);
}

bool FileManager::syncFile(const std::string& path, std::error_code* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.fd < 0) return fail(error, errno);
    // fsync works on a descriptor opened for reading and also flushes data written through other
    // descriptors of the file.
    if (countedFileFlush(fd.fd) != 0) return fail(error, errno);
    return true;
}

bool FileManager::syncDirectory(const std::string& path, std::error_code* error) {
    Fd dirFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0) return fail(error, errno);
    // Counted apart from files: flushing a folder makes its entries durable, meaning names added,
    // renamed or removed, not the contents of the files.
    gFolderFlushes.fetch_add(1, std::memory_order_relaxed);
    if (::fsync(dirFd.fd) != 0) return fail(error, errno);
    return true;
}

bool FileManager::syncFileSystem(const std::string& path, std::error_code* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.fd < 0) return fail(error, errno);
    gFileSystemFlushes.fetch_add(1, std::memory_order_relaxed);
    // syncfs flushes the whole file system that holds the path, so the path merely selects it.
    if (::syncfs(fd.fd) != 0) return fail(error, errno);
    return true;
}

// The counters are loaded one after another, so flushes running meanwhile may show in one and not
// in another. Differences between two calls tell how many were made.
FileManager::FlushCounts FileManager::flushCounts() {
    FlushCounts counts;
    counts.files = gFileFlushes.load(std::memory_order_relaxed);
    counts.folders = gFolderFlushes.load(std::memory_order_relaxed);
    counts.fileSystems = gFileSystemFlushes.load(std::memory_order_relaxed);
    return counts;
}

bool FileManager::createFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t mode,
                                       std::error_code* error) {
    return writeThroughTemporary(path, bytes, mode, false, error);
}

std::optional<std::vector<uint8_t>> FileManager::readFile(const std::string& path, std::error_code* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return failOpt<std::vector<uint8_t>>(error, errno);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) return failOpt<std::vector<uint8_t>>(error, errno);
    // Folders are refused here, other kinds are read. SIZE_MAX means no limit, and files that
    // report size 0, as many under /proc do, are still read to their end.
    if (S_ISDIR(st.st_mode)) return failOpt<std::vector<uint8_t>>(error, EISDIR);
    return readOpenFile(fd.fd, st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0, SIZE_MAX, error);
}

std::optional<std::vector<uint8_t>> FileManager::readFile(const std::string& path, size_t maxBytes,
                                                          std::error_code* error) {
    struct stat st {};
    int err = 0;
    Fd fd(openRegularFile(path, st, err));
    if (fd.fd < 0) return failOpt<std::vector<uint8_t>>(error, err);
    // The reported size is checked before reading starts. The limit is passed on as well, because
    // the file may grow while it is read.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return failOpt<std::vector<uint8_t>>(error, EFBIG);
    return readOpenFile(fd.fd, static_cast<size_t>(st.st_size), maxBytes, error);
}

std::optional<std::vector<uint8_t>> FileManager::readFileHead(const std::string& path, size_t maxBytes,
                                                              std::error_code* error) {
    return readHead(path, maxBytes, false, error);
}

std::optional<std::vector<uint8_t>> FileManager::readContainedFileHead(const std::string& path, size_t maxBytes,
                                                                       std::error_code* error) {
    return readHead(path, maxBytes, true, error);
}

std::optional<std::vector<uint8_t>> FileManager::readHead(const std::string& path, size_t maxBytes, bool contained,
                                                          std::error_code* error) {
    struct stat st {};
    int err = 0;
    Fd fd(openRegularFile(path, st, err));
    if (fd.fd < 0) return failOpt<std::vector<uint8_t>>(error, err);
    // The file as opened, whatever the path named a moment before.
    if (contained && Container::leadsOutside("/proc/self/fd/" + std::to_string(fd.fd)))
        return failOpt<std::vector<uint8_t>>(error, EACCES);
    // The smaller of the limit and the size at opening: 512 wanted from a file of 200 bytes gives
    // 200. Bytes appended later are not read, and a file of reported size 0 gives an empty result.
    std::vector<uint8_t> out(std::min(maxBytes, static_cast<size_t>(std::max<off_t>(st.st_size, 0))));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd.fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failOpt<std::vector<uint8_t>>(error, errno);
        }
        // The end came early because the file shrank after fstat; the resize below cuts the unused
        // tail.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

std::optional<std::string> FileManager::readTextFile(const std::string& path, std::error_code* error) {
    auto bytes = readFile(path, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool FileManager::setPermissions(const std::string& path, uint32_t mode, std::error_code* error) {
    // chmod follows links, so the mode of the item behind a link is changed.
    if (::chmod(path.c_str(), mode & 07777) != 0) return fail(error, errno);
    return true;
}

std::optional<uint64_t> FileManager::freeSpaceOfFileSystem(const std::string& path, std::error_code* error) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return failOpt<uint64_t>(error, errno);
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. Both are widened first so that the product is formed in 64 bits.
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

// ---- inside an open folder ------------------------------------------------

bool FileManager::isPlainEntryName(std::string_view name) {
    // Keeps the name to one entry of the folder. A zero byte is refused because c_str() would end
    // there, and a name "a", zero, "b" would act on "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAt(int folderFd, bool includeHidden,
                                                                           std::error_code* error) {
    // Listed through a descriptor of its own: the listing moves its offset.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failOpt<std::vector<std::string>>(error, errno);
    int err = 0;
    auto names = listFd(fd, &err);
    if (!names) return failOpt<std::vector<std::string>>(error, err);
    // front() needs a non-empty name, which holds for entries read from a folder.
    if (!includeHidden) std::erase_if(*names, [](const std::string& n) { return n.front() == '.'; });
    return names;
}

std::optional<FileAttributes> FileManager::attributesOfItemAt(int folderFd, const std::string& name,
                                                              std::error_code* error) {
    if (!isPlainEntryName(name)) return failOpt<FileAttributes>(error, EINVAL);
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failOpt<FileAttributes>(error, errno);
    return attributesOf(st);
}

bool FileManager::removeItemAt(int folderFd, const std::string& name, std::error_code* error) {
    if (!isPlainEntryName(name)) return fail(error, EINVAL);
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) return true;
    // Trying unlink first saves a look at the type. Linux answers EISDIR for a folder and POSIX
    // allows EPERM, so these two lead on to the folder branch.
    if (errno != EISDIR && errno != EPERM) return fail(error, errno);
    Fd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) return fail(error, errno);
    int err = 0;
    if (!removeContents(fd.fd, &err)) return fail(error, err);
    if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) return fail(error, errno);
    return true;
}

bool FileManager::removeContentsAt(int folderFd, std::error_code* error) {
    int err = 0;
    // The folder itself stays, and its descriptor remains the caller's to close.
    if (!removeContents(folderFd, &err)) return fail(error, err);
    return true;
}

bool FileManager::writeAtomicallyAt(int folderFd, const std::string& name, const std::vector<uint8_t>& bytes,
                                    uint32_t mode, std::error_code* error, Flush flush, bool replace) {
    return writeThroughTemporaryAt(folderFd, name, bytes, mode, replace, error, flush);
}

std::optional<std::vector<uint8_t>> FileManager::readFileAt(int folderFd, const std::string& name, size_t maxBytes,
                                                            std::error_code* error) {
    if (!isPlainEntryName(name)) return failOpt<std::vector<uint8_t>>(error, EINVAL);
    struct stat st {};
    int err = 0;
    Fd fd(openRegularFile(name, st, err, folderFd));
    if (fd.fd < 0) return failOpt<std::vector<uint8_t>>(error, err);
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return failOpt<std::vector<uint8_t>>(error, EFBIG);
    return readOpenFile(fd.fd, static_cast<size_t>(st.st_size), maxBytes, error);
}

bool FileManager::moveItemAt(int fromFolderFd, const std::string& name, int toFolderFd, const std::string& toName,
                             std::error_code* error) {
    if (!isPlainEntryName(name) || !isPlainEntryName(toName)) return fail(error, EINVAL);
    // Unlike moveItem there is no copy across file systems: EXDEV is reported to the caller.
    if (::renameat2(fromFolderFd, name.c_str(), toFolderFd, toName.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // The file system cannot rename without replacing; a hard link never
        // replaces (a folder is not moved there).
        if (::linkat(fromFolderFd, name.c_str(), toFolderFd, toName.c_str(), 0) == 0) {
            ::unlinkat(fromFolderFd, name.c_str(), 0);
            return true;
        }
        err = errno;
    }
    return fail(error, err);
}

bool FileManager::syncFileAt(int folderFd, const std::string& name, std::error_code* error) {
    if (!isPlainEntryName(name)) return fail(error, EINVAL);
    // A link is refused, and O_NONBLOCK keeps a pipe from holding up the open.
    Fd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.fd < 0) return fail(error, errno);
    if (countedFileFlush(fd.fd) != 0) return fail(error, errno);
    return true;
}

bool FileManager::syncDirectoryAt(int folderFd, std::error_code* error) {
    gFolderFlushes.fetch_add(1, std::memory_order_relaxed);
    // The descriptor is borrowed and stays open for the caller.
    if (::fsync(folderFd) != 0) return fail(error, errno);
    return true;
}

std::string FileManager::trashPath() { return Container::documentsPath() + "/.Trash"; }

std::string FileManager::numberedName(std::string_view name, NameClashNumbering numbering, int number) {
    const std::string extension = TextUtils::pathExtension(name);
    // Cuts the extension and its dot: "report.pdf" has 10 characters, and 10 - 3 - 1 leaves the 6
    // of "report".
    const std::string_view stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    std::string out(stem);
    // For number 2 the styles give "report 2.pdf" and "report(2).pdf".
    if (numbering.style == NameClashNumbering::Style::blank) {
        out += " " + std::to_string(number);
    } else {
        out += "(" + std::to_string(number) + ")";
    }
    if (!extension.empty()) out += "." + (numbering.lowerCaseExtension ? TextUtils::asciiLowercase(extension) : extension);
    return out;
}

namespace {

// The name to try on the given attempt: the name itself first.
std::string clashCandidate(const std::string& name, NameClashNumbering numbering, int attempt) {
    if (attempt == 0) return name;
    // Attempt 1 carries the first number: with firstNumber 2, attempts 1, 2 and 3 give 2, 3 and 4.
    return FileManager::numberedName(name, numbering, numbering.firstNumber + attempt - 1);
}

// lstat, so a dangling link also counts as a name in use.
bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> FileManager::freePathForPath(const std::string& path, NameClashNumbering numbering) {
    const std::string folder = TextUtils::deletingLastPathComponent(path);
    const std::string name = TextUtils::lastPathComponent(path);
    for (int attempt = 0; attempt <= kMaxClashNumbers; ++attempt) {
        std::string candidate = attempt == 0 ? path
                                             : TextUtils::pathByAppendingComponent(
                                                   folder, clashCandidate(name, numbering, attempt));
        // True at the moment of the check; another process may take the name before the caller
        // uses it. moveItemToFreeName moves as it searches and goes on to the next name in that
        // case.
        if (!somethingAt(candidate)) return candidate;
    }
    // The plain name and kMaxClashNumbers numbered ones were all taken.
    return std::nullopt;
}

namespace {

// Tries the name and its numbered forms in turn: `taken` says a name is in
// use, `move` moves the item there (EEXIST: someone took it meanwhile).
bool moveToFreeCandidate(const std::string& name, NameClashNumbering numbering, std::string* usedName,
                         std::error_code* error, const std::function<bool(const std::string&)>& taken,
                         const std::function<bool(const std::string&, std::error_code*)>& move) {
    for (int attempt = 0; attempt <= FileManager::kMaxClashNumbers; ++attempt) {
        std::string candidate = clashCandidate(name, numbering, attempt);
        // This check merely skips names known to be in use; the move itself decides, as it refuses
        // a name taken since.
        if (taken(candidate)) continue;
        std::error_code ec;
        if (move(candidate, &ec)) {
            if (usedName) *usedName = candidate;
            return true;
        }
        // Another number would not cure an error other than EEXIST, so the search ends. usedName
        // then holds the candidate that failed.
        if (ec.value() != EEXIST) {
            if (usedName) *usedName = candidate;
            if (error) *error = ec;
            return false;
        }
    }
    // Every candidate was taken; usedName is left as it was.
    return fail(error, EEXIST);
}

}  // namespace

bool FileManager::moveItemToFreeName(const std::string& source, const std::string& folder, const std::string& name,
                                     NameClashNumbering numbering, std::string* usedName, std::error_code* error) {
    // Both lambdas build the same path from a candidate, so the name checked is the name moved to.
    // They capture by reference, which is fine as they are used during this call alone.
    return moveToFreeCandidate(
        name, numbering, usedName, error,
        [&](const std::string& candidate) { return somethingAt(TextUtils::pathByAppendingComponent(folder, candidate)); },
        [&](const std::string& candidate, std::error_code* ec) {
            return moveItem(source, TextUtils::pathByAppendingComponent(folder, candidate), ec);
        });
}

bool FileManager::moveItemToFreeNameAt(int fromFolderFd, const std::string& source, int toFolderFd,
                                       const std::string& name, NameClashNumbering numbering, std::string* usedName,
                                       std::error_code* error) {
    // The same search with descriptors, so both folders stay the ones that were opened even if
    // their paths are renamed meanwhile.
    return moveToFreeCandidate(
        name, numbering, usedName, error,
        [&](const std::string& candidate) {
            struct stat st {};
            return ::fstatat(toFolderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        },
        [&](const std::string& candidate, std::error_code* ec) {
            return moveItemAt(fromFolderFd, source, toFolderFd, candidate, ec);
        });
}

bool FileManager::trashItem(const std::string& path, std::string* resultingPath, std::error_code* error) {
    struct stat st {};
    // lstat lets a dangling link be trashed too. An empty path is given ENOENT directly, since
    // lstat did not run and errno would be stale.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return fail(error, path.empty() ? ENOENT : errno);
    std::string trash = trashPath();
    // Made on demand, as the move needs an existing folder; one already there is accepted.
    if (!createDirectory(trash, true, error)) return false;
    std::string name;
    // An item of the same name already in the trash is kept, and the new one gets a number.
    if (!moveItemToFreeName(path, trash, TextUtils::lastPathComponent(path), kBlankNumbering, &name, error))
        return false;
    // Built from the name in use after the move, which may differ from the original one.
    if (resultingPath) *resultingPath = trash + "/" + name;
    return true;
}

}  // namespace platform
