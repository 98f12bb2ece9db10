#pragma once
#include <mutex>
#include <optional>
#include <string>

// The stored-path rule: every path written into a stored file is kept relative
// to the application container ("Documents/a.txt", "Library/Caches/x", "tmp/y")
// and made absolute again when it is read, because the container can lie
// elsewhere after a reinstall or on another machine.
class CPathManager {
public:
    static CPathManager& sharedPathManager();

    // The path to store. A path under the current container loses the
    // container prefix. An absolute path written under an earlier container
    // root is cut at that container's own "Documents", "Library" or "tmp"
    // folder, also when the root lies below folders of those names. Anything
    // else (relative paths, the container root itself, paths outside any
    // container, remote folders) is returned unchanged.
    std::optional<std::string> removeAbsolutePrefixForPath(const std::optional<std::string>& path) const;
    std::string removeAbsolutePrefixForPath(const std::string& path) const;

    // The path to use: a relative stored path gets the container prefix in
    // front; absolute paths (already under the container, or outside it) are
    // returned unchanged.
    std::optional<std::string> addAbsolutePrefixForPath(const std::optional<std::string>& path) const;
    std::string addAbsolutePrefixForPath(const std::string& path) const;

    // The container root with a trailing "/". It follows the current
    // container unless a prefix was set explicitly; setting an empty text
    // goes back to following the container.
    std::string appRootDirPrefix() const;
    void setAppRootDirPrefix(const std::string& prefix);

private:
    CPathManager() = default;
    mutable std::mutex mutex_;
    std::string explicitPrefix_;
};
