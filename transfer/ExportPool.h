#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The export pool: Caches/"photoAndMusic", where library songs, pictures and
// videos are copied (each copy in a folder of its own) so they can be
// uploaded. Paths are compared by whole components, never as text prefixes,
// so a sibling such as "photoAndMusicX", a path climbing out with "..", or the
// pool folder itself is never taken for an export copy. The pool and every
// folder inside it are worked through descriptors (OwnedFolder, O_NOFOLLOW):
// a link in the pool's place is set aside, and no removal follows a link.
namespace platform {
class OwnedFolder;
}

class ExportPool {
public:
    static constexpr const char* kFolderName = "photoAndMusic";

    // Caches/photoAndMusic of the current container.
    static std::string poolPath();
    static std::shared_ptr<platform::OwnedFolder> pool();
    // The pool folder, made with its missing parents when absent (what
    // stands in its place set aside).
    static bool createPoolFolder();

    // The components of an absolute path with empty and "." components
    // dropped; nothing for a relative path or one holding a ".." component.
    static std::optional<std::vector<std::string>> normalizedComponents(const std::string& path);
    // True when `path` is `folder` or lies below it, compared by components
    // (both normalised; false when either does not normalise).
    static bool pathIsAtOrBelow(const std::string& path, const std::string& folder);
    // True when the path names something strictly inside the pool.
    static bool isInsidePool(const std::string& path);
    // isInsidePool, and the folder holding the item really is the pool or
    // lies inside it (no linked folder inside the pool leads elsewhere).
    static bool holdsItem(const std::string& path);
    // Removes the item when holdsItem says the pool holds it, reached from
    // the pool's descriptor without following a link; a link is removed as
    // a link. True when it is gone (or was not there).
    static bool removeItem(const std::string& path);

    // The export coordinator's deletion of one copy: makes the pool folder
    // when missing; when the path lies strictly inside the pool and exists,
    // a folder path removes that folder and a file path removes the folder
    // that holds it; a file lying directly in the pool is removed alone (its
    // holding folder is the pool). Nothing outside the pool, and never the
    // pool itself, is removed, also not through a linked folder inside it.
    static void deleteFileInExportedPool(const std::string& path);
};
