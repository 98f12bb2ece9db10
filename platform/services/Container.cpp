/*
 * Decides where the application keeps its files and tells whether a path stays inside that place.
 * The root and the iCloud folder live in one Place, obtained through InstanceOwner and guarded by
 * its mutex; folder paths are built from the root at each call, so they follow a later setRoot.
 * setRoot makes the folders first, then stores the root, then derives the iCloud folder from it.
 * Until it has succeeded, the root comes from defaultRoot, which creates nothing on disk.
 */
#include "platform/services/Container.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedFolder.h"

namespace platform {

// The root and the iCloud folder of the current owner's container.
struct Container::Place {
    std::mutex mutex;
    std::string root;
    std::optional<std::string> iCloud;

    // The caller must hold the mutex. The first call fixes the default, so a later change of the
    // environment has no effect on it.
    std::string rootLocked() {
        if (root.empty()) root = Container::defaultRoot();
        return root;
    }
};

namespace {

Container::Place& place() { return *InstanceOwner::shared<Container::Place>(); }

// The path with every link and "." or ".." resolved; absent when some part
// of it does not exist.
std::optional<std::string> containerResolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (path.empty() || ::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

}  // namespace

// An empty value counts as unset at each stage. With only HOME=/home/u set the answer is
// "/home/u/.local/share/quillmere"; without HOME it is relative to the working directory.
std::string Container::defaultRoot(std::optional<std::string> commandLine) {
    if (commandLine && !commandLine->empty()) return *commandLine;
    if (const char* env = std::getenv("QUILLMERE_CONTAINER"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/quillmere";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quillmere";
}

bool Container::setRoot(const std::string& root) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::absolute(root, ec);
    if (ec) return false;
    // One spelling per root, since ContainerRoot::ownRelative matches it as a text prefix:
    // "/data/./q/" becomes "/data/q".
    std::string clean = base.lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    std::filesystem::create_directories(std::filesystem::path(clean) / "Documents", ec);
    if (ec) return false;
    // The application's own folders: a link or a file in the place of one is
    // set aside, never followed.
    for (const char* sub : {"Library/Caches", "Library/Preferences", "tmp"}) {
        // A failure here leaves the previous root in force, though some folders may already have
        // been made.
        if (!OwnedFolder(clean, sub).ready()) return false;
    }
    {
        // The lock ends with this block: the iCloud step below takes the same non-recursive mutex
        // through root() and setICloudPath.
        auto& current = place();
        std::lock_guard<std::mutex> lock(current.mutex);
        current.root = clean;
    }
    // The iCloud container of the new root, when a setting names one.
    setICloudContainerIdentifier(iCloudContainerIdentifierSetting());
    // An iCloud folder that could not be made does not fail the call.
    return true;
}

std::string Container::root() {
    auto& current = place();
    std::lock_guard<std::mutex> lock(current.mutex);
    return current.rootLocked();
}

std::string Container::documentsPath() { return root() + "/Documents"; }
std::string Container::libraryPath() { return root() + "/Library"; }
std::string Container::cachesPath() { return root() + "/Library/Caches"; }
std::string Container::preferencesPath() { return root() + "/Library/Preferences"; }
std::string Container::tmpPath() { return root() + "/tmp"; }

bool Container::leadsOutside(const std::string& path) {
    const auto resolved = containerResolvedPath(path);
    if (!resolved) {
        // Nothing there: only a link (pointing nowhere) is refused.
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    // The root is resolved too, as it may itself be reached through a link.
    const auto base = containerResolvedPath(root());
    if (!base) return true;
    if (*resolved == *base) return false;
    // The closing slash keeps a sibling out: for "/data/q", the path "/data/q2/x" does not match
    // "/data/q/".
    const std::string prefix = *base == "/" ? *base : *base + "/";
    return resolved->compare(0, prefix.size(), prefix) != 0;
}

bool Container::isLinkLeadingOutside(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && leadsOutside(path);
}

bool Container::namesOpenDescriptor(const std::string& path) {
    static constexpr std::string_view kPrefix = "/proc/self/fd/";
    // At least one character must follow the prefix, and all must be digits: ".../fd/7" passes,
    // ".../fd/7/x" does not.
    if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    return path.find_first_not_of("0123456789", kPrefix.size()) == std::string::npos;
}

std::optional<std::string> Container::iCloudPath() {
    auto& current = place();
    std::lock_guard<std::mutex> lock(current.mutex);
    return current.iCloud;
}

void Container::setICloudPath(std::optional<std::string> path) {
    auto& current = place();
    std::lock_guard<std::mutex> lock(current.mutex);
    current.iCloud = std::move(path);
}

bool Container::setICloudContainerIdentifier(const std::optional<std::string>& identifier) {
    // The identifier becomes one folder name, so anything that could add a level, climb up or cut
    // the path short is refused.
    const bool plain = identifier && !identifier->empty() && *identifier != "." && *identifier != ".." &&
                       identifier->find('/') == std::string::npos && identifier->find('\0') == std::string::npos;
    if (!plain) {
        setICloudPath(std::nullopt);
        return false;
    }
    const std::string folder = root() + "/iCloud/" + *identifier;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        setICloudPath(std::nullopt);
        return false;
    }
    setICloudPath(folder);
    return true;
}

std::optional<std::string> Container::iCloudContainerIdentifierSetting() {
    const char* env = std::getenv("QUILLMERE_ICLOUD_CONTAINER");
    if (!env || !*env) return std::nullopt;
    return std::string(env);
}

}  // namespace platform
