#include "core/CPathManager.h"

#include "platform/services/Container.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"

#include <array>
#include <string_view>
#include <vector>

namespace {

// Component names that begin the part of a path under a container root.
constexpr std::array<std::string_view, 3> kContainerFolders = {"Documents", "Library", "tmp"};
// What the container keeps in its Library folder.
constexpr std::array<std::string_view, 2> kLibraryFolders = {"Caches", "Preferences"};

template <size_t N>
bool isOneOf(std::string_view component, const std::array<std::string_view, N>& names) {
    for (auto name : names)
        if (component == name) return true;
    return false;
}

struct Component {
    std::string_view name;
    size_t offset;
};

std::vector<Component> componentsOf(std::string_view path) {
    std::vector<Component> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back({path.substr(start, end - start), start});
        start = end + 1;
    }
    return parts;
}

// For an absolute path under some container root, the offset where the
// container-relative part begins; npos when there is none. A container
// folder is a "Documents", "Library" (followed by "Caches" or
// "Preferences") or "tmp" component that is not the path's first one (so
// the system's /tmp is never taken for a container folder). A container may
// itself lie below folders of those names (~/Documents/quillmere), and the
// user's own folders may carry them too: the folder whose parent lies as
// deep as the current container root is taken first (a container moved or
// reinstalled keeps its layout), otherwise the last one.
size_t containerRelativeOffset(const std::string& path, const std::string& currentRoot) {
    if (path.empty() || path.front() != '/') return std::string::npos;
    const std::vector<Component> parts = componentsOf(path);
    const size_t rootDepth = componentsOf(currentRoot).size();
    size_t last = std::string::npos;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!isOneOf(parts[i].name, kContainerFolders)) continue;
        if (parts[i].name == "Library" && (i + 1 == parts.size() || !isOneOf(parts[i + 1].name, kLibraryFolders)))
            continue;
        if (i == rootDepth) return parts[i].offset;
        last = parts[i].offset;
    }
    return last;
}

}  // namespace

CPathManager& CPathManager::sharedPathManager() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<CPathManager>(
        [] { return std::shared_ptr<CPathManager>(new CPathManager()); });
}

std::string CPathManager::appRootDirPrefix() const {
    {
        std::lock_guard lock(mutex_);
        if (!explicitPrefix_.empty()) return explicitPrefix_;
    }
    std::string root = platform::Container::root();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || root.back() != '/') root.push_back('/');
    return root;
}

void CPathManager::setAppRootDirPrefix(const std::string& prefix) {
    platform::LockedField::replace(mutex_, explicitPrefix_, prefix);
}

std::string CPathManager::removeAbsolutePrefixForPath(const std::string& path) const {
    if (path.empty()) return path;
    const std::string prefix = appRootDirPrefix();
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    // The container root itself, or a folder above it, is no stored path.
    if (prefix.compare(0, path.size(), path) == 0) return path;
    size_t offset = containerRelativeOffset(path, prefix);
    if (offset != std::string::npos) return path.substr(offset);
    return path;
}

std::string CPathManager::addAbsolutePrefixForPath(const std::string& path) const {
    if (path.empty() || path.front() == '/') return path;
    return appRootDirPrefix() + path;
}

std::optional<std::string> CPathManager::removeAbsolutePrefixForPath(
    const std::optional<std::string>& path) const {
    if (!path) return path;
    return removeAbsolutePrefixForPath(*path);
}

std::optional<std::string> CPathManager::addAbsolutePrefixForPath(const std::optional<std::string>& path) const {
    if (!path) return path;
    return addAbsolutePrefixForPath(*path);
}
