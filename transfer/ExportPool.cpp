#include "transfer/ExportPool.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// The real path of an existing item; nothing when it cannot be resolved.
std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string joinComponents(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& component : components) joined += "/" + component;
    return joined.empty() ? "/" : joined;
}

}  // namespace

std::string ExportPool::poolPath() { return platform::Container::cachesPath() + "/" + kFolderName; }

bool ExportPool::createPoolFolder() { return platform::FileManager::createDirectory(poolPath(), true); }

std::optional<std::vector<std::string>> ExportPool::normalizedComponents(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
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

bool ExportPool::holdsItem(const std::string& path) {
    if (!isInsidePool(path)) return false;
    auto components = normalizedComponents(path);
    if (!components) return false;
    std::vector<std::string> parent(components->begin(), components->end() - 1);
    auto realParent = realPath(joinComponents(parent));
    auto realPool = realPath(poolPath());
    return realParent && realPool && pathIsAtOrBelow(*realParent, *realPool);
}

void ExportPool::deleteFileInExportedPool(const std::string& path) {
    createPoolFolder();
    if (!isInsidePool(path)) return;
    bool isDirectory = false;
    if (!platform::FileManager::fileExistsAtPath(path, &isDirectory)) return;

    auto components = normalizedComponents(path);
    auto poolComponents = normalizedComponents(poolPath());
    if (!components || !poolComponents) return;
    std::vector<std::string> target = *components;
    // A file goes with the folder that holds it, unless that folder is the pool.
    if (!isDirectory && target.size() > poolComponents->size() + 1) target.pop_back();
    std::string targetPath = joinComponents(target);

    // The folder holding the target must really be the pool or lie inside it:
    // a linked folder inside the pool must not lead the removal elsewhere.
    std::vector<std::string> parent(target.begin(), target.end() - 1);
    auto realParent = realPath(joinComponents(parent));
    auto realPool = realPath(poolPath());
    if (!realParent || !realPool || !pathIsAtOrBelow(*realParent, *realPool)) return;
    platform::FileManager::removeItem(targetPath);
}
