#include "core/SqliteFolderVfs.h"

#include <sqlite3.h>

#include <cstring>

namespace {

constexpr std::string_view kPrefix = "/proc/self/fd/";
constexpr const char* kName = "quill-folder";

// The file system every call but the naming is handed to; set once before
// the shim is registered.
sqlite3_vfs* base = nullptr;

// The unix file system follows symbolic links when it makes a full path, and "/proc/self/fd/7" is
// such a link, so the base would replace it with the folder's real path.
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (name && SqliteFolderVfs::isFolderFileName(name)) {
        const size_t length = std::strlen(name);
        // The length leaves out the closing zero, so a length equal to the size is refused: a
        // buffer of 10 holds at most 9 characters.
        if (size <= 0 || length >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
        std::memcpy(out, name, length + 1);
        return SQLITE_OK;
    }
    return base->xFullPathname(base, name, size, out);
}

sqlite3_vfs makeShim() {
    sqlite3_vfs shim{};
    // Capped at 3, the last version whose members are filled in below; SQLite doesn't use members
    // beyond the stated version.
    shim.iVersion = base->iVersion < 3 ? base->iVersion : 3;
    // SQLite allocates the file object by this size and the base's xOpen fills it, so it must be
    // the base's own size.
    shim.szOsFile = base->szOsFile;
    shim.mxPathname = base->mxPathname;
    shim.zName = kName;
    // These lambdas capture nothing, as they must to become C function pointers, and so reach the
    // base through the file-level variable. They pass on the base, not the shim, because its
    // functions may read their own data from that argument.
    shim.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        return base->xOpen(base, name, file, flags, outFlags);
    };
    shim.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) { return base->xDelete(base, name, syncDir); };
    shim.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* result) {
        return base->xAccess(base, name, flags, result);
    };
    shim.xFullPathname = fullPathname;
    shim.xDlOpen = [](sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); };
    shim.xDlError = [](sqlite3_vfs*, int size, char* out) { base->xDlError(base, size, out); };
    shim.xDlSym = [](sqlite3_vfs*, void* library, const char* symbol) { return base->xDlSym(base, library, symbol); };
    shim.xDlClose = [](sqlite3_vfs*, void* library) { base->xDlClose(base, library); };
    shim.xRandomness = [](sqlite3_vfs*, int size, char* out) { return base->xRandomness(base, size, out); };
    shim.xSleep = [](sqlite3_vfs*, int microseconds) { return base->xSleep(base, microseconds); };
    shim.xCurrentTime = [](sqlite3_vfs*, double* now) { return base->xCurrentTime(base, now); };
    shim.xGetLastError = [](sqlite3_vfs*, int size, char* out) { return base->xGetLastError(base, size, out); };
    if (shim.iVersion >= 2)
        shim.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* now) { return base->xCurrentTimeInt64(base, now); };
    if (shim.iVersion >= 3) {
        shim.xSetSystemCall = [](sqlite3_vfs*, const char* call, sqlite3_syscall_ptr function) {
            return base->xSetSystemCall(base, call, function);
        };
        shim.xGetSystemCall = [](sqlite3_vfs*, const char* call) { return base->xGetSystemCall(base, call); };
        shim.xNextSystemCall = [](sqlite3_vfs*, const char* call) { return base->xNextSystemCall(base, call); };
    }
    return shim;
}

}  // namespace

const char* SqliteFolderVfs::name() {
    // Registered once for the process: SQLite keeps its file systems in one
    // list of its own, and the shim holds no state besides the base.
    static const char* const registered = []() -> const char* {
        // A failure in any step gives nullptr, and the static keeps that result, so no later call
        // tries again.
        if (sqlite3_initialize() != SQLITE_OK) return nullptr;
        base = sqlite3_vfs_find("unix");
        if (!base) return nullptr;
        // Static because SQLite keeps the pointer in its list after registration.
        static sqlite3_vfs shim = makeShim();
        // The 0 leaves the default file system unchanged; only databases opened under this name
        // use the shim.
        return sqlite3_vfs_register(&shim, 0) == SQLITE_OK ? kName : nullptr;
    }();
    return registered;
}

std::string SqliteFolderVfs::fileName(int folderFd, const std::string& file) {
    // Descriptor 7 and "a.db" give "/proc/self/fd/7/a.db". The name holds only the number, so the
    // descriptor must stay open while the name is in use.
    return std::string(kPrefix) + std::to_string(folderFd) + "/" + file;
}

bool SqliteFolderVfs::isFolderFileName(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    name.remove_prefix(kPrefix.size());
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // Nine digits always fit a 32-bit int. After the prefix, "12/a.db" has two digits and then the
    // slash, while "12" alone ends too early and is refused.
    if (digits == 0 || digits > 9 || digits >= name.size() || name[digits] != '/') return false;
    const std::string_view file = name.substr(digits + 1);
    // Just one plain file name may follow, so the name can't lead to a subfolder or the parent
    // folder.
    return !file.empty() && file != "." && file != ".." && file.find('/') == std::string_view::npos;
}
