#pragma once
#include <string>
#include <string_view>

// SQLite's files of a store reached through a folder the application holds
// open, never through a path that names it.
//
// SQLite opens a store by its name, and every journal beside it ("-journal",
// "-wal", "-shm") by that name with a suffix, at each transaction. A store
// is therefore opened by the name "/proc/self/fd/<N>/<file>", N being its
// folder's descriptor opened from the container's root: the kernel takes that
// step to the held folder itself, so the store and its journals stay there
// even when the folder is renamed and a link is put in its place. SQLite's
// own "unix" file system resolves a name's links in text before it opens
// anything (and, told not to follow links, refuses such a name); this one
// differs from it only in keeping such a name as it is.
class SqliteFolderVfs {
public:
    // The name to give sqlite3_open_v2 as its file system, registered on
    // first use (not as the default); null when SQLite has no "unix" one.
    static const char* name();
    // The name of the file `file` (a plain name) in the open folder `folderFd`.
    static std::string fileName(int folderFd, const std::string& file);
    // Whether `name` has that form: "/proc/self/fd/", digits, "/", a plain name.
    static bool isFolderFileName(std::string_view name);
};
