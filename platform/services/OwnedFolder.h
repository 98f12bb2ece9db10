#pragma once
#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// A folder the application keeps for itself inside its container (a cache,
// the task files, tmp/), worked through a descriptor. Anything that writes
// into the container (a restored copy, another program of the user) can put
// a link or a file where such a folder belongs; the application must never
// empty, delete from or write into what that leads to. So each part of the
// folder's path below the root is opened relative to the one above it with
// O_DIRECTORY | O_NOFOLLOW, starting from the root's descriptor (opened
// once); a part that is a link or not a folder is set aside in its place
// under a new name ("NAME.set-aside-N", never replacing anything, a random
// name once every numbered one is taken; what it leads to is left untouched)
// and a real folder made. Handles that meet the same link at once set it
// aside once: a real folder found at the name is opened, never set aside.
// Entries are then made, read, renamed and removed relative to the kept
// descriptor; before each use the folder's whole path from the root is
// checked to still lead to it with no step a link, and it is opened again
// (setting aside what now stands there) when not.
// One handle per folder of the current owner's container; any thread.
class OwnedFolder {
public:
    // The handles of the current owner.
    struct Kept;
    // Numbered set-aside names tried ("NAME.set-aside-1" on) before the
    // random ones ("NAME.set-aside-<GUID>").
    static constexpr int kSetAsideNames = 1000;
    // What was set aside since the last call, a line each for a person
    // ("Library was not a folder of the application's own; set aside as
    // Library.set-aside-1, ..."): the console shows them with its next screen.
    static std::vector<std::string> takeSetAsideNotices();

    // The folder at `relative` below the container's root ("tmp",
    // "Library/Caches/task_cfg_files"), the handle of the current owner.
    static std::shared_ptr<OwnedFolder> named(const std::string& relative);
    // Whether the current owner holds a handle on the folder at `relative`
    // (the application has made it its own).
    static bool isHeld(const std::string& relative);

    // A handle on the folder at `relative` below `root` (the root itself is
    // taken as the path names it: the user chose it).
    OwnedFolder(std::string root, std::string relative);
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    // The folder's path, for messages and for callers that must hand a path
    // on (a library that opens a file by its name): call ready() first.
    const std::string& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // An open descriptor of the folder, made (and what stood in its place
    // set aside) when needed; null when it cannot be had. It stays open while
    // the caller holds it, even if the handle opens the folder again.
    std::shared_ptr<const UniqueFd> descriptor(std::error_code* error = nullptr);
    // Whether the folder is there as a real folder (made when missing).
    bool ready(std::error_code* error = nullptr) { return descriptor(error) != nullptr; }

    // The operations of FileManager's "At" family on this folder.
    std::optional<std::vector<std::string>> contents(bool includeHidden = true, std::error_code* error = nullptr);
    std::optional<FileAttributes> attributesOfItem(const std::string& name, std::error_code* error = nullptr);
    bool removeItem(const std::string& name, std::error_code* error = nullptr);
    bool removeContents(std::error_code* error = nullptr);
    bool writeAtomically(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t mode = 0644,
                         FileManager::Flush flush = FileManager::Flush::fileAndFolder,
                         std::error_code* error = nullptr);
    // As writeAtomically, failing with EEXIST when something has the name.
    bool createFileAtomically(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t mode = 0644,
                              std::error_code* error = nullptr);
    std::optional<std::vector<uint8_t>> readFile(const std::string& name, size_t maxBytes,
                                                 std::error_code* error = nullptr);
    // Moves the entry into `target` under `targetName`, never replacing.
    bool moveItem(const std::string& name, OwnedFolder& target, const std::string& targetName,
                  std::error_code* error = nullptr);
    // Moves the entry into `target` under a name no other entry has: "P-N-"
    // + `name`, P this process, N a counter checked against what is there.
    // Answers the name it took.
    std::optional<std::string> moveItemToUniqueName(const std::string& name, OwnedFolder& target,
                                                    std::error_code* error = nullptr);
    // Opens (O_NOFOLLOW and O_CLOEXEC added) an entry, as openat does.
    UniqueFd openItem(const std::string& name, int flags, uint32_t mode = 0600, std::error_code* error = nullptr);
    // Opens an own file of this folder to be written in place (see
    // openInPlaceAt).
    UniqueFd openInPlace(const std::string& name, int flags, uint32_t mode = 0600, std::error_code* error = nullptr);
    // Opens the entry `name` of the open folder for writing in place, as
    // openat does with `flags` (a write mode, O_CREAT, O_TRUNC, O_APPEND).
    // Anything that writes into the container can put a hard link to a file
    // of its choice at the name: a file with more than one link, or anything
    // but a regular file, is set aside beside it ("NAME.set-aside-N", never
    // opened for writing nor truncated; `shownPath` names it in the notice)
    // and a new file made with O_EXCL. O_TRUNC is applied only once the file
    // is known to be the application's own. A link at the name is refused
    // (ELOOP).
    static UniqueFd openInPlaceAt(int folderFd, const std::string& name, int flags, uint32_t mode,
                                  const std::string& shownPath, std::error_code* error = nullptr);
    // Makes a sub-folder; an existing one counts only with `existingIsFine`.
    bool createFolder(const std::string& name, bool existingIsFine = false, std::error_code* error = nullptr);
    bool syncItem(const std::string& name, std::error_code* error = nullptr);
    bool sync(std::error_code* error = nullptr);

private:
    struct Open;

    std::shared_ptr<const Open> openChecked(std::error_code* error);
    // The folder's descriptor for the entry; null (EINVAL) for a name that
    // is not a plain entry name.
    std::shared_ptr<const UniqueFd> descriptorForEntry(const std::string& name, std::error_code* error);
    std::shared_ptr<const Open> openFromRoot(std::error_code* error) const;
    // The root's descriptor, opened the first time; with mutex_ held.
    std::shared_ptr<const UniqueFd> rootDescriptorLocked(std::error_code* error) const;

    const std::string root_;
    const std::string relative_;
    const std::string path_;
    std::mutex mutex_;
    std::shared_ptr<const Open> open_;
    mutable std::shared_ptr<const UniqueFd> rootFd_;
};

}  // namespace platform
