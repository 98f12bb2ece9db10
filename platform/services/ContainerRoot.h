#pragma once
#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// The container's root, opened once, and the files of the application's own
// folders (Library/ and tmp/) reached from it. Anything that writes into the
// container can rename one of those folders and put a link in its place;
// a path handed to open() would follow it out of the container. So every
// step below the root is taken without following a link and without
// leaving the root: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or,
// where the kernel lacks it, one openat per step with O_NOFOLLOW.
// The person's own folders (Documents, the iCloud folder) keep their own
// checks: a path there is opened as open() does.
class ContainerRoot {
public:
    // The roots opened by the current owner.
    struct Kept;

    // Opens `relative` (plain names joined by '/', no ".." nor "." nor an
    // absolute path: EXDEV) below the open folder `rootFd`, as openat does
    // with `flags` (O_CLOEXEC added), no step a link (ELOOP).
    static UniqueFd openBeneath(int rootFd, const std::string& relative, int flags, uint32_t mode = 0600,
                                std::error_code* error = nullptr);
    // The same, one openat per step: what openBeneath does without openat2.
    static UniqueFd openBeneathByStep(int rootFd, const std::string& relative, int flags, uint32_t mode = 0600,
                                      std::error_code* error = nullptr);

    // A root folder opened by its path (the path itself may hold links: the
    // user chose it).
    static std::shared_ptr<const UniqueFd> openRoot(const std::string& root, std::error_code* error = nullptr);
    // The current container's root, opened by its path the first time.
    static std::shared_ptr<const UniqueFd> descriptor(std::error_code* error = nullptr);

    // The part below the current root of a path in the application's own
    // folders (Library/..., tmp/...); absent for any other path.
    static std::optional<std::string> ownRelative(const std::string& path);

    // Opens the path: one in the application's own folders from the root as
    // openBeneath does (a file opened for writing as
    // OwnedFolder::openInPlaceAt does: another link to it sets it aside),
    // any other as open() does.
    static UniqueFd openPath(const std::string& path, int flags, uint32_t mode = 0600,
                             std::error_code* error = nullptr);
    // As openPath, as a stream with fopen's mode ("rb", "wb+", "ab", ...).
    static CFile openStream(const std::string& path, const std::string& mode, std::error_code* error = nullptr);
    // The folder holding the path's last part, opened as openPath does (a
    // folder), and that part's name.
    static UniqueFd openParent(const std::string& path, std::string* name, std::error_code* error = nullptr);
    // FileManager's readFile (bounded) and writeAtomically; in the
    // application's own folders the file's folder reached from the root as
    // openBeneath does, the file itself never a link.
    static std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes,
                                                        std::error_code* error = nullptr);
    static bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t mode = 0644,
                                std::error_code* error = nullptr);
    // Removes the item (a link as a link), reached as openParent does.
    static bool removeItem(const std::string& path, std::error_code* error = nullptr);
    // Renames the item, never replacing anything (EEXIST), both folders
    // reached as openParent does.
    static bool moveItem(const std::string& from, const std::string& to, std::error_code* error = nullptr);
    // The item's attributes (a link reported as a link), reached as
    // openParent does.
    static std::optional<FileAttributes> attributesOfItem(const std::string& path, std::error_code* error = nullptr);
    // Copies a regular file to a new one with `mode` (EEXIST when something
    // has the name), both reached as openParent does, neither a link.
    static bool copyFile(const std::string& from, const std::string& to, uint32_t mode = 0600,
                         std::error_code* error = nullptr);
};

}  // namespace platform
