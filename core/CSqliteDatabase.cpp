#include "core/CSqliteDatabase.h"

#include "core/SqliteFolderVfs.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/FileManager.h"

#include <fcntl.h>

#include <sys/stat.h>

namespace {

// Makes the empty file of a new store in the held folder, readable by the
// owner only from its first moment (it may receive passwords); never
// through a link. SQLite takes an empty file for an empty store.
bool makeEmptyStore(int folderFd, const std::string& name) {
    platform::UniqueFd file(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return file && ::fchmod(file.get(), 0600) == 0;
}

}  // namespace

std::unique_ptr<CSqliteDatabase> CSqliteDatabase::open(const std::string& path, bool create) {
    // A store in the application's own folders: its folder reached from the
    // container root (a link planted at any step above it set aside) and held
    // open; SQLite opens the store and its journals by names that lead
    // through that descriptor (SqliteFolderVfs), so a link put above the
    // store later is never followed. Any other store is opened by its path.
    platform::UniqueFd folder;
    std::string name;
    if (platform::ContainerRoot::ownRelative(path)) {
        folder = platform::ContainerRoot::openParent(path, &name);
        if (!folder) return nullptr;
    }
    struct stat before {};
    const bool existed = folder ? ::fstatat(folder.get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0
                                : platform::FileManager::fileExistsAtPath(path);
    std::string opened = path;
    const char* vfs = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
    bool made = false;
    if (folder) {
        vfs = SqliteFolderVfs::name();
        if (!vfs) return nullptr;
        opened = SqliteFolderVfs::fileName(folder.get(), name);
        if (!existed) {
            if (!create || !makeEmptyStore(folder.get(), name)) return nullptr;
            made = true;
        }
    } else if (create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(opened.c_str(), &raw, flags, vfs);
    platform::SqliteDb owned(raw);
    auto database = std::make_unique<CSqliteDatabase>(std::move(owned), std::move(folder));
    bool usable = rc == SQLITE_OK && database->handle();
    if (usable) {
        // SQLite reads a file only at its first statement: read the catalogue
        // now so that a damaged file fails here.
        auto probe = database->prepare("SELECT count(*) FROM sqlite_master");
        usable = probe && probe->step();
    }
    if (!usable) {
        // The empty file made here goes again.
        if (made) ::unlinkat(database->folder_.get(), name.c_str(), 0);
        return nullptr;
    }
    database->execute("PRAGMA secure_delete = ON");
    // A store made here may receive passwords: readable by the owner only.
    if (!existed && !database->folder_) ::chmod(path.c_str(), 0600);
    return database;
}

std::optional<CSqliteStatement> CSqliteDatabase::prepare(const std::string& sql, const std::vector<Value>& values) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(database_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    platform::SqliteStmt owned(raw);
    if (rc != SQLITE_OK || !owned) return std::nullopt;
    CSqliteStatement statement(std::move(owned));
    if (!statement.bindAll(values)) return std::nullopt;
    return statement;
}

bool CSqliteDatabase::execute(const std::string& sql, const std::vector<Value>& values) {
    auto statement = prepare(sql, values);
    return statement && statement->run();
}

std::optional<bool> CSqliteDatabase::tableExists(const std::string& name) {
    auto statement = prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {name});
    if (!statement) return std::nullopt;
    bool found = statement->step();
    if (statement->failed()) return std::nullopt;
    return found;
}

int64_t CSqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(database_.get()); }

std::string CSqliteDatabase::lastErrorMessage() const {
    const char* message = sqlite3_errmsg(database_.get());
    return message ? message : "";
}

bool CSqliteDatabase::beginTransaction() { return execute("begin immediate"); }
bool CSqliteDatabase::commit() { return execute("commit transaction"); }
bool CSqliteDatabase::rollback() { return execute("rollback transaction"); }
