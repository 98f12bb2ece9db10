#include "core/CPathManager.h"

#include "platform/services/Container.h"

#include <array>
#include <string_view>

namespace {

// Component names that begin the part of a path under a container root.
constexpr std::array<std::string_view, 3> kContainerFolders = {"Documents", "Library", "tmp"};

bool isContainerFolder(std::string_view component) {
    for (auto name : kContainerFolders)
        if (component == name) return true;
    return false;
}

// For an absolute path under some container root, the offset where the
// container-relative part begins (the first "Documents", "Library" or "tmp"
// component that is not the path's first component, so the system's /tmp is
// never taken for a container folder). npos when there is none.
size_t containerRelativeOffset(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::string::npos;
    size_t start = 1;
    bool first = true;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view component(path.data() + start, end - start);
        if (!first && isContainerFolder(component)) return start;
        if (!component.empty()) first = false;
        start = end + 1;
    }
    return std::string::npos;
}

}  // namespace

CPathManager& CPathManager::sharedPathManager() {
    static CPathManager instance;
    return instance;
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
    std::lock_guard lock(mutex_);
    explicitPrefix_ = prefix;
}

std::string CPathManager::removeAbsolutePrefixForPath(const std::string& path) const {
    if (path.empty()) return path;
    const std::string prefix = appRootDirPrefix();
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    size_t offset = containerRelativeOffset(path);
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
