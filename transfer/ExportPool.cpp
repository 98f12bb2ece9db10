/*
 * Decides whether a path names something inside the export pool and removes such items without
 * following a link. The path is split into components and compared with the pool's; then the
 * folder holding the item is opened level by level from the pool's descriptor, and the removal
 * works by name inside it. The comparison alone cannot see a linked folder, so both steps must
 * pass before anything is removed. No state is kept here between calls.
 */
#include "transfer/ExportPool.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"

#include <fcntl.h>

#include <cerrno>

std::string ExportPool::poolPath() { return platform::Container::cachesPath() + "/" + kFolderName; }

std::shared_ptr<platform::OwnedFolder> ExportPool::pool() {
    return platform::OwnedFolder::named(std::string("Library/Caches/") + kFolderName);
}

bool ExportPool::createPoolFolder() { return pool()->ready(); }

std::optional<std::vector<std::string>> ExportPool::normalizedComponents(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        // The end of the path counts as a last slash, so the last component is not lost and
        // `start` passes size() to end the loop. "/a//./b/" gives {a, b}; "/" gives an empty list,
        // which is a valid answer and not nullopt.
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        if (component == "..") return std::nullopt;
        if (!component.empty() && component != ".") components.push_back(std::move(component));
        start = end + 1;
    }
    return components;
}

bool ExportPool::pathIsAtOrBelow(const std::string& path, const std::string& folder) {
    auto pathComponents = normalizedComponents(path);
    auto folderComponents = normalizedComponents(folder);
    if (!pathComponents || !folderComponents) return false;
    if (pathComponents->size() < folderComponents->size()) return false;
    for (size_t i = 0; i < folderComponents->size(); ++i) {
        if ((*pathComponents)[i] != (*folderComponents)[i]) return false;
    }
    return true;
}

bool ExportPool::isInsidePool(const std::string& path) {
    auto pathComponents = normalizedComponents(path);
    auto poolComponents = normalizedComponents(poolPath());
    if (!pathComponents || !poolComponents) return false;
    return pathComponents->size() > poolComponents->size() && pathIsAtOrBelow(path, poolPath());
}

namespace {

// The components of a path below the pool; empty when it is not inside.
std::vector<std::string> componentsBelowPool(const std::string& path) {
    if (!ExportPool::isInsidePool(path)) return {};
    auto components = ExportPool::normalizedComponents(path);
    auto poolComponents = ExportPool::normalizedComponents(ExportPool::poolPath());
    if (!components || !poolComponents) return {};
    return {components->begin() + static_cast<std::ptrdiff_t>(poolComponents->size()), components->end()};
}

// The folder holding the last of `below` (the pool itself for one
// component), each level opened from the pool's descriptor without
// following a link; invalid when some level is not a real folder.
platform::UniqueFd openHoldingFolder(const std::vector<std::string>& below) {
    auto poolFd = ExportPool::pool()->descriptor();
    if (!poolFd || below.empty()) return {};
    // Opening "." gives a second descriptor, which UniqueFd can close while the pool's own stays
    // open.
    platform::UniqueFd folder(::openat(poolFd->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The last component is left unopened: {a, b, c} opens a, then b. A level that fails leaves
    // `folder` invalid, which ends the loop.
    for (size_t i = 0; folder && i + 1 < below.size(); ++i)
        folder = platform::UniqueFd(
            ::openat(folder.get(), below[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder;
}

}  // namespace

// The item itself is not looked up, so a name missing from a real holding folder still answers
// true.
bool ExportPool::holdsItem(const std::string& path) { return static_cast<bool>(openHoldingFolder(componentsBelowPool(path))); }

bool ExportPool::removeItem(const std::string& path) {
    const auto below = componentsBelowPool(path);
    auto holding = openHoldingFolder(below);
    // An empty `below` has no holding folder, so this return also keeps back() from an empty list.
    if (!holding) return false;
    std::error_code error;
    return platform::FileManager::removeItemAt(holding.get(), below.back(), &error) || error.value() == ENOENT;
}

void ExportPool::deleteFileInExportedPool(const std::string& path) {
    createPoolFolder();
    auto target = componentsBelowPool(path);
    auto holding = openHoldingFolder(target);
    if (!holding) return;
    auto item = platform::FileManager::attributesOfItemAt(holding.get(), target.back());
    if (!item) return;
    // A file goes with the folder that holds it, unless that folder is the pool.
    if (item->type != platform::FileType::directory && target.size() > 1) {
        // {x, song} becomes {x}. The holding folder is then one level higher and must be opened
        // again, so that the removal below takes x.
        target.pop_back();
        holding = openHoldingFolder(target);
        if (!holding) return;
    }
    platform::FileManager::removeItemAt(holding.get(), target.back());
}
