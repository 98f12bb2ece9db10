#include "transfer/TaskLocalPlaces.h"

#include "core/ProtectedLocalNames.h"
#include "platform/services/Container.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CTaskObject.h"
#include "transfer/ExportPool.h"
#include "transfer/TaskErrorCode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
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

std::string joined(const Parts& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : "/") + part;
    return text;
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

// A place a person chooses files in, and where a path lies in it: the
// folder it is opened from (the container's held root, or a folder of the
// person's outside it, taken as its path names it) and the path below that.
struct Reach {
    std::shared_ptr<const platform::UniqueFd> base;
    std::string below;  // empty: the base itself
};

// Where the path lies in one of the places: the parts below the place vetted
// by `mayUse`; reached from the container's root when the place lies in it.
template <class Vet>
std::optional<Reach> reachIn(const std::string& path, const std::string& place, Vet mayUse) {
    auto below = partsBelow(path, place);
    if (!below || !mayUse(*below)) return std::nullopt;
    if (auto fromRoot = partsBelow(path, platform::Container::root())) {
        auto root = platform::ContainerRoot::descriptor();
        if (!root) return std::nullopt;
        return Reach{root, joined(*fromRoot)};
    }
    auto base = platform::ContainerRoot::openRoot(place);
    if (!base) return std::nullopt;
    return Reach{base, joined(*below)};
}

std::optional<Reach> uploadReach(const std::string& path) {
    using platform::Container;
    if (auto reach = reachIn(path, Container::documentsPath(), isUsersPartOfDocuments)) return reach;
    if (auto reach = reachIn(path, ExportPool::poolPath(), anywhere)) return reach;
    const auto iCloud = Container::iCloudPath();
    if (iCloud) return reachIn(path, *iCloud, anywhere);
    return std::nullopt;
}

// A download lands in Documents: its folder and the name it lands under
// (Documents/.hostConf is the saved servers', never a download's); a task
// whose name comes with its answer (a web page) has its folder checked.
std::optional<Reach> landingReach(const std::string& folder, const std::optional<std::string>& name) {
    const std::string documents = platform::Container::documentsPath();
    auto below = partsBelow(folder, documents);
    if (!below) return std::nullopt;
    Parts landed = *below;
    if (name) landed.push_back(*name);
    if (!isUsersPartOfDocuments(landed)) return std::nullopt;
    return reachIn(folder, documents, anywhere);
}

// Opens what the reach names, no step a link and none leaving the base.
platform::UniqueFd openReached(const Reach& reach, int flags, std::error_code* error) {
    if (reach.below.empty()) {
        platform::UniqueFd fd(::openat(reach.base->get(), ".", flags | O_CLOEXEC));
        if (!fd && error) *error = std::error_code(errno, std::generic_category());
        return fd;
    }
    return platform::ContainerRoot::openBeneath(reach.base->get(), reach.below, flags, 0, error);
}

// Whether no part of the path below the base is a link. A part that is not
// there ends the walk: nothing below it can be a link yet, and the open at
// the moment of use decides.
bool reachedWithoutLinks(const Reach& reach) {
    std::error_code error;
    if (openReached(reach, O_PATH, &error)) return true;
    return error.value() == ENOENT;
}

// The path with every link followed, named from the container's root as the
// root's path names it (the root's own path may hold links: the user chose
// it); absent when it does not resolve into the root.
std::optional<std::string> resolvedInContainer(const std::string& path) {
    const std::string root = platform::Container::root();
    std::error_code failed;
    const auto real = std::filesystem::canonical(path, failed);
    if (failed) return std::nullopt;
    const auto realRoot = std::filesystem::canonical(root, failed);
    if (failed) return std::nullopt;
    auto below = partsBelow(real.string(), realRoot.string());
    if (!below) return std::nullopt;
    return root + "/" + joined(*below);
}

// The refusal of an upload whose source could not be opened from its place,
// said as a person can act on it: a file outside the container (a link
// leading out of it), a link to a file the person may send (refused all the
// same: no link is followed), or a place of the application's own.
uint64_t uploadRefusalFor(const std::string& named) {
    using platform::Container;
    const std::string path = std::filesystem::path(named).lexically_normal().string();
    const auto iCloud = Container::iCloudPath();
    const bool inICloud = iCloud && ExportPool::pathIsAtOrBelow(path, *iCloud);
    if (!inICloud && (!ExportPool::pathIsAtOrBelow(path, Container::root()) || Container::leadsOutside(path)))
        return TaskErrorCode::kUploadOutsideContainer;
    const auto resolved = resolvedInContainer(path);
    if (resolved && *resolved != path && uploadReach(*resolved)) return TaskErrorCode::kUploadThroughLink;
    return TaskErrorCode::kUploadPlaceRefused;
}

void sayRefused(const CTaskObject& task, uint64_t code) {
    std::fprintf(stderr, "quillmere: the transfer of %s was refused: %s\n",
                 platform::TextUtils::shownText(task.localFileName().value_or("")).c_str(),
                 TaskLocalPlaces::reasonOf(code));
}

}  // namespace

uint64_t TaskLocalPlaces::refusal(const CTaskObject& task) { return refusal(task, task.transferDirection()); }

uint64_t TaskLocalPlaces::refusal(const CTaskObject& task, uint64_t direction) {
    const auto folder = task.localFilePath();
    if (direction == CTaskObject::kModeDownload) {
        const auto reach = folder ? landingReach(*folder, task.localFileName()) : std::nullopt;
        return reach && reachedWithoutLinks(*reach) ? TaskErrorCode::kNone : TaskErrorCode::kDownloadPlaceRefused;
    }
    if (direction != CTaskObject::kModeUpload) return TaskErrorCode::kDirectionRefused;
    // The file itself where its name is a path below the folder, else the
    // folder (a name that would leave it is refused where it is used).
    const auto file = task.stringTaskFilePathWithName();
    const std::optional<std::string> source = file ? file : folder;
    if (!source) return TaskErrorCode::kUploadPlaceRefused;
    const auto reach = uploadReach(*source);
    if (reach && reachedWithoutLinks(*reach)) return TaskErrorCode::kNone;
    return uploadRefusalFor(*source);
}

bool TaskLocalPlaces::isRefusal(uint64_t code) {
    switch (code) {
    case TaskErrorCode::kUploadPlaceRefused:
    case TaskErrorCode::kDownloadPlaceRefused:
    case TaskErrorCode::kUploadOutsideContainer:
    case TaskErrorCode::kUploadNotRegularFile:
    case TaskErrorCode::kUploadThroughLink:
    case TaskErrorCode::kDirectionRefused: return true;
    default: return false;
    }
}

const char* TaskLocalPlaces::reasonOf(uint64_t code) {
    switch (code) {
    case TaskErrorCode::kUploadOutsideContainer: return "its local file lies outside the container";
    case TaskErrorCode::kUploadNotRegularFile: return "its local file is not a plain file (a pipe or a device)";
    case TaskErrorCode::kUploadThroughLink: return "its local file is reached through a link";
    case TaskErrorCode::kDownloadPlaceRefused: return "its download would land outside the person's part of Documents";
    case TaskErrorCode::kDirectionRefused: return "its mode names no single direction of its service";
    default: return "its local file lies in the application's private folders";
    }
}

std::string TaskLocalPlaces::Source::descriptorPath() const { return "/proc/self/fd/" + std::to_string(file.get()); }

std::optional<TaskLocalPlaces::Source> TaskLocalPlaces::openUploadSource(const CTaskObject& task, uint64_t* refused) {
    auto refuse = [&](uint64_t code) -> std::optional<Source> {
        if (code) sayRefused(task, code);
        if (refused) *refused = code;
        return std::nullopt;
    };
    if (!task.isUploadTask()) return refuse(TaskErrorCode::kDirectionRefused);
    const auto path = task.stringTaskFilePathWithName();
    if (!path) return refuse(0);
    const auto reach = uploadReach(*path);
    if (!reach) return refuse(uploadRefusalFor(*path));
    // Non-blocking: a pipe or a device is opened without waiting for a
    // writer, and then refused for what the descriptor is.
    std::error_code error;
    Source source;
    source.file = openReached(*reach, O_RDONLY | O_NONBLOCK | O_NOCTTY, &error);
    if (!source.file) {
        const int err = error.value();
        if (err == ELOOP || err == EXDEV) return refuse(uploadRefusalFor(*path));
        return refuse(0);
    }
    struct stat st {};
    if (::fstat(source.file.get(), &st) != 0) return refuse(0);
    if (S_ISDIR(st.st_mode)) {
        source.isFolder = true;
        return source;
    }
    if (!S_ISREG(st.st_mode)) return refuse(TaskErrorCode::kUploadNotRegularFile);
    ::fcntl(source.file.get(), F_SETFL, ::fcntl(source.file.get(), F_GETFL) & ~O_NONBLOCK);
    source.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (refused) *refused = 0;
    return source;
}

bool TaskLocalPlaces::makeMissingLandingFolder(const CTaskObject& task) {
    const auto folder = task.localFilePath();
    const auto name = task.localFileName();
    if (!task.isDownloadTask() || !folder || !name) return false;
    const std::string last = platform::TextUtils::lastPathComponent(*folder);
    const auto reach = landingReach(*folder, *name);
    if (!reach || reach->below.empty() || !platform::FileManager::isPlainEntryName(last)) return false;
    Reach parent = *reach;
    const size_t slash = parent.below.rfind('/');
    parent.below = slash == std::string::npos ? std::string() : parent.below.substr(0, slash);
    platform::UniqueFd above = openReached(parent, O_RDONLY | O_DIRECTORY, nullptr);
    return above && ::mkdirat(above.get(), last.c_str(), 0755) == 0;
}

bool TaskLocalPlaces::moveDownloadIntoPlace(CTaskObject& task, int cacheFolderFd, const std::string& cacheName,
                                            uint64_t* refused) {
    auto fail = [&](uint64_t code) {
        if (code) sayRefused(task, code);
        if (refused) *refused = code;
        return false;
    };
    if (!task.isDownloadTask()) return fail(TaskErrorCode::kDirectionRefused);
    const auto name = task.localFileName();
    const auto folder = task.localFilePath();
    // The setter already keeps the name to one component; checked again here
    // because this is where it becomes an entry.
    if (!name || !folder || CTaskObject::safeFileName(*name) != *name) return fail(0);
    const auto reach = landingReach(*folder, *name);
    if (!reach) return fail(TaskErrorCode::kDownloadPlaceRefused);
    std::error_code error;
    platform::UniqueFd landing = openReached(*reach, O_RDONLY | O_DIRECTORY, &error);
    if (!landing) {
        const int err = error.value();
        // A folder gone since it was chosen (or a file in its place) fails
        // as such, its bytes kept; only a link on the way is refused.
        if (err == ENOENT || err == ENOTDIR) return fail(0);
        return fail(TaskErrorCode::kDownloadPlaceRefused);
    }
    // A taken name (also a dangling link) gets " 2", " 3", ... before its
    // extension; the task keeps the name the file landed under.
    std::string used;
    const bool moved = platform::FileManager::moveItemToFreeNameAt(cacheFolderFd, cacheName, landing.get(), *name,
                                                                   platform::FileManager::kBlankNumbering, &used);
    if (!used.empty() && used != *name) task.setLocalFileName(used);
    if (refused) *refused = 0;
    return moved;
}
