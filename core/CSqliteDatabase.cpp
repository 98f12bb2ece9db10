#include "core/CSqliteDatabase.h"

#include "platform/services/TextUtils.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/FileManager.h"

#include <fcntl.h>

#include <sys/stat.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the folder the path names is the one opened from the container
// root (no link at any step).
bool namesFolder(const std::string& path, int folderFd) {
    struct stat opened {};
    struct stat named {};
    const std::string folder = platform::TextUtils::deletingLastPathComponent(path);
    return ::fstat(folderFd, &opened) == 0 && ::stat(folder.c_str(), &named) == 0 && sameFile(opened, named);
}

}  // namespace

std::unique_ptr<CSqliteDatabase> CSqliteDatabase::open(const std::string& path, bool create) {
    // The library opens by name (its journal beside the file too). A store in
    // the application's own folders has its folder reached from the container
    // root first, which sets aside a link planted at any step above it, and
    // the name must still lead to that folder once the library has opened it.
    platform::UniqueFd folder;
    std::string name;
    if (platform::ContainerRoot::ownRelative(path)) {
        folder = platform::ContainerRoot::openParent(path, &name);
        if (!folder || !namesFolder(path, folder.get())) return nullptr;
    }
    struct stat before {};
    const bool existed = folder ? ::fstatat(folder.get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0
                                : platform::FileManager::fileExistsAtPath(path);
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    platform::SqliteDb owned(raw);
    if (rc != SQLITE_OK || !owned) return nullptr;
    auto database = std::make_unique<CSqliteDatabase>(std::move(owned));
    // SQLite reads a file only at its first statement: read the catalogue
    // now so that a damaged file fails here.
    auto probe = database->prepare("SELECT count(*) FROM sqlite_master");
    if (!probe || !probe->step()) return nullptr;
    // The file it opened lies in the folder reached from the root.
    struct stat opened {};
    struct stat named {};
    if (folder && (::fstatat(folder.get(), name.c_str(), &opened, AT_SYMLINK_NOFOLLOW) != 0 ||
                   ::stat(path.c_str(), &named) != 0 || !sameFile(opened, named) || !namesFolder(path, folder.get())))
        return nullptr;
    database->execute("PRAGMA secure_delete = ON");
    // A store made here may receive passwords: readable by the owner only.
    if (!existed) {
        if (folder)
            ::fchmodat(folder.get(), name.c_str(), 0600, 0);
        else
            ::chmod(path.c_str(), 0600);
    }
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
