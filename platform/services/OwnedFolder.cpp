#include "platform/services/OwnedFolder.h"

#include "platform/services/Container.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

namespace platform {

struct OwnedFolder::Kept {
    std::mutex mutex;
    // By root and relative path: a test may change the root.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<OwnedFolder>> folders;
    // What was set aside and not yet told (takeSetAsideNotices).
    std::vector<std::string> notices;
    // Held while a handle looks at what stands in a folder's place and sets
    // it aside: two handles that met the same link at once would otherwise
    // both rename what stands at the name, the second one the real folder the
    // first had just made there (and what was made in it).
    std::mutex settingAside;
};

// The folder as opened: its descriptor and what it is.
struct OwnedFolder::Open {
    UniqueFd folder;
    dev_t device = 0;
    ino_t inode = 0;
};

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Tries at making a folder while something keeps taking its place.
constexpr int kOpenTries = 4;
// Random set-aside names tried after the numbered ones: one is enough unless
// the file system answers "exists" for every name.
constexpr int kRandomSetAsideNames = 8;

bool ownedFail(std::error_code* error, int err) {
    if (error) *error = std::error_code(err, std::generic_category());
    return false;
}

std::vector<std::string> partsOf(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The n-th name tried for setting `name` aside: numbered first; once every
// numbered one is taken (planted, as likely as not), named by a random GUID,
// which nothing can have taken in advance.
std::string setAsideName(const std::string& name, int n) {
    const std::string prefix = name + ".set-aside-";
    return n <= OwnedFolder::kSetAsideNames ? prefix + std::to_string(n) : prefix + TextUtils::newGUID();
}

bool isFolderAt(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Renames what stands at `name` (a link, a file, anything but a folder) to
// a free name beside it; what a link leads to is not touched. A real folder
// found there is left in place: another handle set the link aside and made
// the folder since this one met the link. With `ownFile` the name is that of
// a file written in place, and whatever stands there goes (a file with other
// links, a pipe, a folder). Said on standard error and kept for the
// console's next screen.
bool setAside(int dirFd, const std::string& name, const std::string& shownPath, std::error_code* error,
              bool ownFile = false) {
    auto kept = InstanceOwner::shared<OwnedFolder::Kept>();
    std::lock_guard placing(kept->settingAside);
    for (int n = 1; n <= OwnedFolder::kSetAsideNames + kRandomSetAsideNames; ++n) {
        if (!ownFile && isFolderAt(dirFd, name)) return true;
        const std::string aside = setAsideName(name, n);
        std::error_code moved;
        if (FileManager::moveItemAt(dirFd, name, dirFd, aside, &moved)) {
            // Another program made the folder between the look and the
            // rename: it goes back to its name, which nothing has taken
            // unless that program made one again.
            if (!ownFile && isFolderAt(dirFd, aside) && FileManager::moveItemAt(dirFd, aside, dirFd, name)) return true;
            const std::string notice =
                TextUtils::shownText(shownPath) +
                (ownFile ? " was not a file of the application's own alone (another link to it, or no plain file); "
                           "set aside as " + TextUtils::shownText(aside) + ", and it is not written"
                         : " was not a folder of the application's own; set aside as " + TextUtils::shownText(aside) +
                               ", and nothing in it is used");
            std::fprintf(stderr, "quillmere: %s\n", notice.c_str());
            std::lock_guard lock(kept->mutex);
            kept->notices.push_back(notice);
            return true;
        }
        if (moved.value() == ENOENT) return true;  // gone meanwhile: made afresh
        if (moved.value() != EEXIST) return ownedFail(error, moved.value());
    }
    return ownedFail(error, EEXIST);
}

// Opens the folder `name` of the open folder, setting aside what stands in
// its place and making it when missing.
UniqueFd openOwnedPart(int dirFd, const std::string& name, const std::string& shownPath, std::error_code* error) {
    if (!FileManager::isPlainEntryName(name)) {
        ownedFail(error, EINVAL);
        return {};
    }
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        UniqueFd fd(::openat(dirFd, name.c_str(), kFolderFlags));
        if (fd) return fd;
        const int err = errno;
        if (err == ENOENT) {
            if (::mkdirat(dirFd, name.c_str(), 0755) != 0 && errno != EEXIST) {
                ownedFail(error, errno);
                return {};
            }
        } else if (err == ELOOP || err == ENOTDIR) {
            if (!setAside(dirFd, name, shownPath, error)) return {};
        } else {
            ownedFail(error, err);
            return {};
        }
    }
    ownedFail(error, EAGAIN);
    return {};
}

template <class Call>
auto withFolder(OwnedFolder& folder, std::error_code* error, Call call) -> decltype(call(0)) {
    auto fd = folder.descriptor(error);
    if (!fd) return {};
    return call(fd->get());
}

}  // namespace

std::shared_ptr<OwnedFolder> OwnedFolder::named(const std::string& relative) {
    const std::string root = Container::root();
    auto kept = InstanceOwner::shared<Kept>();
    std::lock_guard lock(kept->mutex);
    auto& folder = kept->folders[{root, relative}];
    if (!folder) folder = std::make_shared<OwnedFolder>(root, relative);
    return folder;
}

bool OwnedFolder::isHeld(const std::string& relative) {
    auto kept = InstanceOwner::shared<Kept>();
    std::lock_guard lock(kept->mutex);
    return kept->folders.count({Container::root(), relative}) != 0;
}

std::vector<std::string> OwnedFolder::takeSetAsideNotices() {
    auto kept = InstanceOwner::shared<Kept>();
    std::lock_guard lock(kept->mutex);
    return std::exchange(kept->notices, {});
}

OwnedFolder::OwnedFolder(std::string root, std::string relative)
    : root_(std::move(root)), relative_(std::move(relative)), path_(root_ + "/" + relative_) {}

OwnedFolder::~OwnedFolder() = default;

std::shared_ptr<const UniqueFd> OwnedFolder::rootDescriptorLocked(std::error_code* error) const {
    // Opened once, as its path names it.
    if (!rootFd_) rootFd_ = ContainerRoot::openRoot(root_, error);
    return rootFd_;
}

std::shared_ptr<const OwnedFolder::Open> OwnedFolder::openFromRoot(std::error_code* error) const {
    const auto parts = partsOf(relative_);
    if (parts.empty()) {
        ownedFail(error, EINVAL);
        return nullptr;
    }
    auto root = rootDescriptorLocked(error);
    if (!root) return nullptr;
    UniqueFd current;
    int at = root->get();
    std::string shown;
    for (size_t i = 0; i < parts.size(); ++i) {
        shown += (i ? "/" : "") + parts[i];
        UniqueFd next = openOwnedPart(at, parts[i], shown, error);
        if (!next) return nullptr;
        if (i + 1 < parts.size()) {
            current = std::move(next);
            at = current.get();
            continue;
        }
        struct stat st {};
        if (::fstat(next.get(), &st) != 0) {
            ownedFail(error, errno);
            return nullptr;
        }
        auto open = std::make_shared<Open>();
        open->folder = std::move(next);
        open->device = st.st_dev;
        open->inode = st.st_ino;
        return open;
    }
    return nullptr;
}

std::shared_ptr<const OwnedFolder::Open> OwnedFolder::openChecked(std::error_code* error) {
    std::shared_ptr<const Open> replaced;
    std::lock_guard lock(mutex_);
    if (open_) {
        // Still the folder its path leads to from the root, no step a link
        // (neither it nor a folder above it removed, or renamed with a link
        // or something else put in its place)?
        auto root = rootDescriptorLocked(error);
        if (!root) return nullptr;
        UniqueFd now = ContainerRoot::openBeneath(root->get(), relative_, O_PATH | O_DIRECTORY);
        struct stat st {};
        if (now && ::fstat(now.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == open_->device &&
            st.st_ino == open_->inode)
            return open_;
    }
    auto fresh = openFromRoot(error);
    if (!fresh) return nullptr;
    // The old descriptors close when their last user lets go of them.
    replaced = std::exchange(open_, fresh);
    return fresh;
}

std::shared_ptr<const UniqueFd> OwnedFolder::descriptor(std::error_code* error) {
    auto open = openChecked(error);
    if (!open) return nullptr;
    return std::shared_ptr<const UniqueFd>(open, &open->folder);
}

std::optional<std::vector<std::string>> OwnedFolder::contents(bool includeHidden, std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::contentsOfDirectoryAt(fd, includeHidden, error); });
}

std::optional<FileAttributes> OwnedFolder::attributesOfItem(const std::string& name, std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::attributesOfItemAt(fd, name, error); });
}

bool OwnedFolder::removeItem(const std::string& name, std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::removeItemAt(fd, name, error); });
}

bool OwnedFolder::removeContents(std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::removeContentsAt(fd, error); });
}

bool OwnedFolder::writeAtomically(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t mode,
                                  FileManager::Flush flush, std::error_code* error) {
    return withFolder(*this, error,
                      [&](int fd) { return FileManager::writeAtomicallyAt(fd, name, bytes, mode, error, flush); });
}

bool OwnedFolder::createFileAtomically(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t mode,
                                       std::error_code* error) {
    return withFolder(*this, error, [&](int fd) {
        return FileManager::writeAtomicallyAt(fd, name, bytes, mode, error, FileManager::Flush::fileAndFolder, false);
    });
}

std::optional<std::vector<uint8_t>> OwnedFolder::readFile(const std::string& name, size_t maxBytes,
                                                          std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::readFileAt(fd, name, maxBytes, error); });
}

bool OwnedFolder::moveItem(const std::string& name, OwnedFolder& target, const std::string& targetName,
                           std::error_code* error) {
    auto from = descriptor(error);
    auto to = from ? target.descriptor(error) : nullptr;
    return to && FileManager::moveItemAt(from->get(), name, to->get(), targetName, error);
}

std::optional<std::string> OwnedFolder::moveItemToUniqueName(const std::string& name, OwnedFolder& target,
                                                             std::error_code* error) {
    // Counted for the whole process: two handles may share a target.
    static std::atomic<uint64_t> counter{0};
    auto from = descriptor(error);
    auto to = from ? target.descriptor(error) : nullptr;
    if (!to) return std::nullopt;
    const std::string prefix = std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string unique = prefix + std::to_string(counter.fetch_add(1)) + "-" + name;
        std::error_code moved;
        if (FileManager::moveItemAt(from->get(), name, to->get(), unique, &moved)) return unique;
        if (moved.value() != EEXIST) {
            ownedFail(error, moved.value());
            return std::nullopt;
        }
    }
    ownedFail(error, EEXIST);
    return std::nullopt;
}

std::shared_ptr<const UniqueFd> OwnedFolder::descriptorForEntry(const std::string& name, std::error_code* error) {
    if (!FileManager::isPlainEntryName(name)) {
        ownedFail(error, EINVAL);
        return nullptr;
    }
    return descriptor(error);
}

UniqueFd OwnedFolder::openItem(const std::string& name, int flags, uint32_t mode, std::error_code* error) {
    auto fd = descriptorForEntry(name, error);
    if (!fd) return {};
    UniqueFd item(::openat(fd->get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!item) ownedFail(error, errno);
    return item;
}

UniqueFd OwnedFolder::openInPlace(const std::string& name, int flags, uint32_t mode, std::error_code* error) {
    auto fd = descriptorForEntry(name, error);
    if (!fd) return {};
    return openInPlaceAt(fd->get(), name, flags, mode, relative_ + "/" + name, error);
}

UniqueFd OwnedFolder::openInPlaceAt(int folderFd, const std::string& name, int flags, uint32_t mode,
                                    const std::string& shownPath, std::error_code* error) {
    // The existing entry is opened without O_CREAT and O_TRUNC (and without
    // blocking on a pipe) and looked at through its descriptor before a byte
    // of it changes.
    const int existing = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        if (!(flags & O_EXCL)) {
            UniqueFd item(::openat(folderFd, name.c_str(), existing));
            const int err = item ? 0 : errno;
            struct stat st {};
            if (item && ::fstat(item.get(), &st) != 0) {
                ownedFail(error, errno);
                return {};
            }
            if (item && S_ISREG(st.st_mode) && st.st_nlink == 1) {
                if (!(flags & O_NONBLOCK)) ::fcntl(item.get(), F_SETFL, ::fcntl(item.get(), F_GETFL) & ~O_NONBLOCK);
                if ((flags & O_TRUNC) && ::ftruncate(item.get(), 0) != 0) {
                    ownedFail(error, errno);
                    return {};
                }
                return item;
            }
            if (!item && err != ENOENT && err != EISDIR && err != ENXIO) {
                ownedFail(error, err);
                return {};
            }
            if (!item && err == ENOENT && !(flags & O_CREAT)) {
                ownedFail(error, ENOENT);
                return {};
            }
            // Another link to the same file, something that is not a plain
            // file: set aside, never written.
            if (item || err != ENOENT) {
                item.reset();
                if (!setAside(folderFd, name, shownPath, error, true)) return {};
            }
        }
        UniqueFd made(::openat(folderFd, name.c_str(), (flags & ~O_TRUNC) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               static_cast<mode_t>(mode)));
        if (made) return made;
        // Something took the name meanwhile: looked at again.
        if (errno != EEXIST || (flags & O_EXCL)) {
            ownedFail(error, errno);
            return {};
        }
    }
    ownedFail(error, EAGAIN);
    return {};
}

bool OwnedFolder::createFolder(const std::string& name, bool existingIsFine, std::error_code* error) {
    if (!FileManager::isPlainEntryName(name)) return ownedFail(error, EINVAL);
    auto fd = descriptor(error);
    if (!fd) return false;
    if (::mkdirat(fd->get(), name.c_str(), 0755) == 0) return true;
    const int err = errno;
    if (err != EEXIST || !existingIsFine) return ownedFail(error, err);
    struct stat st {};
    if (::fstatat(fd->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return true;
    return ownedFail(error, EEXIST);
}

bool OwnedFolder::syncItem(const std::string& name, std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::syncFileAt(fd, name, error); });
}

bool OwnedFolder::sync(std::error_code* error) {
    return withFolder(*this, error, [&](int fd) { return FileManager::syncDirectoryAt(fd, error); });
}

}  // namespace platform
