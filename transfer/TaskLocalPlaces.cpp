#include "transfer/TaskLocalPlaces.h"

#include "core/ProtectedLocalNames.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CTaskObject.h"
#include "transfer/ExportPool.h"
#include "transfer/TaskErrorCode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace {

using Parts = std::vector<std::string>;

// The parts of `path` below `folder` when it lies at or below it.
std::optional<Parts> partsBelow(const std::string& path, const std::string& folder) {
    if (!ExportPool::pathIsAtOrBelow(path, folder)) return std::nullopt;
    auto all = ExportPool::normalizedComponents(path);
    auto top = ExportPool::normalizedComponents(folder);
    if (!all || !top) return std::nullopt;
    return Parts(all->begin() + static_cast<std::ptrdiff_t>(top->size()), all->end());
}

// Whether no part of the path below `base` (the base taken as named: the
// container's root is the user's choice) is a link. A part that is not there
// ends the walk: nothing below it can be a link yet.
bool reachedWithoutLinks(const std::string& base, const Parts& parts) {
    platform::UniqueFd current(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        struct stat item {};
        if (::fstatat(current.get(), parts[i].c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        if (S_ISLNK(item.st_mode)) return false;
        if (i + 1 == parts.size()) return true;
        if (!S_ISDIR(item.st_mode)) return false;
        platform::UniqueFd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return errno == ENOENT;
        current = std::move(next);
    }
    return true;
}

// Whether the path lies at or below the folder and is reached from the
// container's root (or, for a folder outside it, from the folder) without a
// link. `mayUse` vets the parts below the folder.
template <class Vet>
bool liesIn(const std::string& path, const std::string& folder, Vet mayUse) {
    auto below = partsBelow(path, folder);
    if (!below || !mayUse(*below)) return false;
    const std::string root = platform::Container::root();
    if (auto fromRoot = partsBelow(path, root)) return reachedWithoutLinks(root, *fromRoot);
    return reachedWithoutLinks(folder, *below);
}

// Documents, less the application's own entries at its top: the saved
// servers, the imported keys, the certificates, the trash, the arriving
// files' inbox and the other names the local lists hide.
bool isUsersPartOfDocuments(const Parts& below) {
    if (below.empty()) return true;
    const std::string& top = below.front();
    for (bool isDir : {true, false}) {
        if (ProtectedLocalNames::isProtectedFileOnLocalFilesIsDirIsInRoot(top, isDir, true,
                                                                           {CSFTPHost::kKeyFolderName, ".Trash"}))
            return false;
    }
    return true;
}

bool anywhere(const Parts&) { return true; }

}  // namespace

uint64_t TaskLocalPlaces::refusal(const CTaskObject& task) {
    using platform::Container;
    const auto folder = task.localFilePath();
    if (task.checkTaskMode(CTaskObject::kModeDownload)) {
        const bool chosen = folder && liesIn(*folder, Container::documentsPath(), isUsersPartOfDocuments);
        return chosen ? TaskErrorCode::kNone : TaskErrorCode::kDownloadPlaceRefused;
    }
    if (!task.checkTaskMode(CTaskObject::kModeUpload)) return TaskErrorCode::kNone;
    // The file itself where its name is a path below the folder, else the
    // folder (a name that would leave it is refused where it is used).
    const auto file = task.stringTaskFilePathWithName();
    const std::optional<std::string> source = file ? file : folder;
    if (!source) return TaskErrorCode::kUploadPlaceRefused;
    const auto iCloud = Container::iCloudPath();
    const bool chosen = liesIn(*source, Container::documentsPath(), isUsersPartOfDocuments) ||
                        liesIn(*source, ExportPool::poolPath(), anywhere) ||
                        (iCloud && liesIn(*source, *iCloud, anywhere));
    return chosen ? TaskErrorCode::kNone : TaskErrorCode::kUploadPlaceRefused;
}

bool TaskLocalPlaces::isRefusal(uint64_t code) {
    return code == TaskErrorCode::kUploadPlaceRefused || code == TaskErrorCode::kDownloadPlaceRefused;
}
