#include "platform/services/ContainerRoot.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/TextUtils.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

struct ContainerRoot::Kept {
    std::mutex mutex;
    // By the root's path: a test may change the root.
    std::map<std::string, std::shared_ptr<const UniqueFd>> roots;
};

namespace {

constexpr int kStepFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

UniqueFd rootFail(std::error_code* error, int err) {
    if (error) *error = std::error_code(err, std::generic_category());
    return {};
}

// The plain names of a relative path; absent for an absolute one or one
// with "." or "..".
std::optional<std::vector<std::string>> plainParts(const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) {
            std::string part = relative.substr(start, slash - start);
            if (part == "." || part == "..") return std::nullopt;
            parts.push_back(std::move(part));
        }
        start = slash + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// An open that failed: a link at the name counts as ELOOP (O_DIRECTORY
// with O_NOFOLLOW answers ENOTDIR for a link to a folder).
int failureAt(int folderFd, const std::string& name, int err) {
    struct stat st {};
    if (err == ENOTDIR && ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return ELOOP;
    return err;
}

mode_t modeFor(int flags, uint32_t mode) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(mode & 07777) : 0;
}

// fopen's mode as open flags; -1 when it is not one.
int flagsOfMode(const std::string& mode) {
    if (mode.empty()) return -1;
    const bool plus = mode.find('+') != std::string::npos;
    switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

}  // namespace

UniqueFd ContainerRoot::openBeneathByStep(int rootFd, const std::string& relative, int flags, uint32_t mode,
                                          std::error_code* error) {
    const auto parts = plainParts(relative);
    if (!parts) return rootFail(error, EXDEV);
    UniqueFd current;
    int at = rootFd;
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
        UniqueFd next(::openat(at, (*parts)[i].c_str(), kStepFlags));
        if (!next) return rootFail(error, failureAt(at, (*parts)[i], errno));
        current = std::move(next);
        at = current.get();
    }
    UniqueFd item(::openat(at, parts->back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, modeFor(flags, mode)));
    if (!item) return rootFail(error, failureAt(at, parts->back(), errno));
    // With O_PATH, O_NOFOLLOW opens a link itself instead of refusing it.
    if (flags & O_PATH) {
        struct stat st {};
        if (::fstat(item.get(), &st) != 0) return rootFail(error, errno);
        if (S_ISLNK(st.st_mode)) return rootFail(error, ELOOP);
    }
    return item;
}

UniqueFd ContainerRoot::openBeneath(int rootFd, const std::string& relative, int flags, uint32_t mode,
                                    std::error_code* error) {
    if (!plainParts(relative)) return rootFail(error, EXDEV);
#ifdef SYS_openat2
    static std::atomic<bool> missing{false};
    if (!missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = modeFor(flags, mode);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        const int err = errno;
        // A kernel or a seccomp filter without openat2: step by step.
        if (err != ENOSYS && err != EPERM) return rootFail(error, err);
        if (err == ENOSYS) missing.store(true, std::memory_order_relaxed);
    }
#endif
    return openBeneathByStep(rootFd, relative, flags, mode, error);
}

std::shared_ptr<const UniqueFd> ContainerRoot::openRoot(const std::string& root, std::error_code* error) {
    // The root is taken as its path names it: the user chose it.
    UniqueFd opened(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        rootFail(error, errno);
        return nullptr;
    }
    return std::make_shared<const UniqueFd>(std::move(opened));
}

std::shared_ptr<const UniqueFd> ContainerRoot::descriptor(std::error_code* error) {
    const std::string root = Container::root();
    auto kept = InstanceOwner::shared<Kept>();
    std::lock_guard lock(kept->mutex);
    auto& fd = kept->roots[root];
    if (!fd) fd = openRoot(root, error);
    return fd;
}

std::optional<std::string> ContainerRoot::ownRelative(const std::string& path) {
    // No owner, no container (a tool or a test of a lower layer).
    if (!InstanceOwner::currentOrNull()) return std::nullopt;
    const std::string root = Container::root();
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        return std::nullopt;
    size_t start = root.size();
    while (start < path.size() && path[start] == '/') ++start;
    std::string relative = path.substr(start);
    const size_t slash = relative.find('/');
    const std::string first = relative.substr(0, slash);
    if (first != "Library" && first != "tmp") return std::nullopt;
    return relative;
}

UniqueFd ContainerRoot::openPath(const std::string& path, int flags, uint32_t mode, std::error_code* error) {
    if (const auto relative = ownRelative(path)) {
        auto root = descriptor(error);
        if (!root) return {};
        // A file written in place (a download's cache, a copy in tmp/) is
        // opened through its folder, set aside when another link leads to it.
        const bool writes = (flags & O_ACCMODE) != O_RDONLY && !(flags & (O_DIRECTORY | O_PATH));
        auto openOnce = [&](std::error_code* failure) {
            if (!writes) return openBeneath(root->get(), *relative, flags, mode, failure);
            const std::string folder = TextUtils::deletingLastPathComponent(*relative);
            UniqueFd parent;
            if (!folder.empty()) {
                parent = openBeneath(root->get(), folder, O_RDONLY | O_DIRECTORY, 0, failure);
                if (!parent) return UniqueFd();
            }
            return OwnedFolder::openInPlaceAt(parent ? parent.get() : root->get(),
                                              TextUtils::lastPathComponent(*relative), flags, mode, *relative,
                                              failure);
        };
        std::error_code first;
        UniqueFd fd = openOnce(&first);
        int err = first.value();
        // A folder opened whose own name is a link answers ENOTDIR: a link
        // on the way all the same.
        struct stat last {};
        if (err == ENOTDIR && (flags & O_DIRECTORY) &&
            ::fstatat(root->get(), relative->c_str(), &last, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(last.st_mode))
            err = ELOOP;
        const std::string folder = (flags & O_DIRECTORY) ? *relative : TextUtils::deletingLastPathComponent(*relative);
        // A folder missing on the way is made again only where it is one the
        // application keeps (set aside meanwhile), never any name asked for.
        const bool gone = err == ENOENT && (flags & O_CREAT) && !folder.empty() && OwnedFolder::isHeld(folder);
        if (fd || !(err == ELOOP || gone)) {
            if (!fd && error) *error = first;
            return fd;
        }
        // A link on the way (a folder renamed and a link put in its place
        // since the path was made), or, for a file to be made, a folder on
        // the way gone (set aside meanwhile): the own folder is made a real
        // one again, a link set aside, and the file opened once more. A link
        // at the file's own name stays refused, and so does a file where a
        // folder belongs.
        if (folder.empty() || !OwnedFolder::named(folder)->ready()) {
            if (error) *error = first;
            return {};
        }
        return openOnce(error);
    }
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, modeFor(flags, mode)));
    if (!fd) rootFail(error, errno);
    return fd;
}

CFile ContainerRoot::openStream(const std::string& path, const std::string& mode, std::error_code* error) {
    const int flags = flagsOfMode(mode);
    if (flags < 0) {
        rootFail(error, EINVAL);
        return CFile();
    }
    UniqueFd fd = openPath(path, flags, 0666, error);
    if (!fd) return CFile();
    // fdopen keeps the flags the descriptor was opened with (no second
    // truncation); "e" is already O_CLOEXEC.
    std::string streamMode;
    for (char c : mode)
        if (c != 'e' && c != 'x') streamMode += c;
    CFile stream(::fdopen(fd.get(), streamMode.c_str()));
    if (!stream) {
        rootFail(error, errno);
        return CFile();
    }
    fd.release();
    return stream;
}

UniqueFd ContainerRoot::openParent(const std::string& path, std::string* name, std::error_code* error) {
    const std::string last = TextUtils::lastPathComponent(path);
    if (!FileManager::isPlainEntryName(last)) return rootFail(error, EINVAL);
    if (name) *name = last;
    const std::string folder = TextUtils::deletingLastPathComponent(path);
    const int flags = O_RDONLY | O_DIRECTORY;
    if (ownRelative(folder)) return openPath(folder, flags | O_NOFOLLOW, 0, error);
    return openPath(folder.empty() ? std::string(".") : folder, flags, 0, error);
}

std::optional<std::vector<uint8_t>> ContainerRoot::readFile(const std::string& path, size_t maxBytes,
                                                            std::error_code* error) {
    if (!ownRelative(path)) return FileManager::readFile(path, maxBytes, error);
    std::string name;
    UniqueFd folder = openParent(path, &name, error);
    if (!folder) return std::nullopt;
    return FileManager::readFileAt(folder.get(), name, maxBytes, error);
}

bool ContainerRoot::writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t mode,
                                    std::error_code* error) {
    if (!ownRelative(path)) return FileManager::writeAtomically(path, bytes, mode, error);
    std::string name;
    UniqueFd folder = openParent(path, &name, error);
    return folder && FileManager::writeAtomicallyAt(folder.get(), name, bytes, mode, error);
}

bool ContainerRoot::removeItem(const std::string& path, std::error_code* error) {
    std::string name;
    UniqueFd folder = openParent(path, &name, error);
    return folder && FileManager::removeItemAt(folder.get(), name, error);
}

bool ContainerRoot::moveItem(const std::string& from, const std::string& to, std::error_code* error) {
    std::string fromName;
    std::string toName;
    UniqueFd fromFolder = openParent(from, &fromName, error);
    if (!fromFolder) return false;
    UniqueFd toFolder = openParent(to, &toName, error);
    return toFolder && FileManager::moveItemAt(fromFolder.get(), fromName, toFolder.get(), toName, error);
}

std::optional<FileAttributes> ContainerRoot::attributesOfItem(const std::string& path, std::error_code* error) {
    std::string name;
    UniqueFd folder = openParent(path, &name, error);
    if (!folder) return std::nullopt;
    return FileManager::attributesOfItemAt(folder.get(), name, error);
}

bool ContainerRoot::copyFile(const std::string& from, const std::string& to, uint32_t mode, std::error_code* error) {
    std::string fromName;
    std::string toName;
    UniqueFd fromFolder = openParent(from, &fromName, error);
    if (!fromFolder) return false;
    UniqueFd toFolder = openParent(to, &toName, error);
    return toFolder && FileManager::copyFileAt(fromFolder.get(), fromName, toFolder.get(), toName, mode, error);
}

}  // namespace platform
