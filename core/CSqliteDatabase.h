#pragma once
#include "core/CSqliteStatement.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/SqliteHandles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One connection to an SQLite file, closed when the object goes away. Every
// statement binds its values as parameters. Deleted rows are overwritten on
// disk (secure delete), because the older stores hold passwords. A store in
// the application's own folders is reached, with its journals, through its
// folder held open from the container's root for the connection's life, so
// its statements end before it does.
class CSqliteDatabase {
public:
    using Value = CSqliteStatement::Value;

    // Opens the file, creating it (readable by the owner only) when `create`
    // is set. Absent when it cannot be opened or is no readable SQLite
    // database (a damaged file is never taken for an empty one).
    static std::unique_ptr<CSqliteDatabase> open(const std::string& path, bool create);

    // The connection, and the folder its file's name reaches it through (if
    // any), which it holds until the connection is closed.
    explicit CSqliteDatabase(platform::SqliteDb database, platform::UniqueFd folder = {})
        : folder_(std::move(folder)), database_(std::move(database)) {}

    // A prepared statement with the values bound; absent when the statement
    // does not prepare (a missing table, for one) or a value does not bind.
    std::optional<CSqliteStatement> prepare(const std::string& sql, const std::vector<Value>& values = {});
    // Runs one statement that yields no rows; true when it completed.
    bool execute(const std::string& sql, const std::vector<Value>& values = {});

    // Whether sqlite_master lists a table of that name; absent when the
    // catalogue cannot be read.
    std::optional<bool> tableExists(const std::string& name);
    int64_t lastInsertRowId() const;
    std::string lastErrorMessage() const;

    bool beginTransaction();  // "begin immediate"
    bool commit();
    bool rollback();

    // A transaction that is rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(CSqliteDatabase& database) : database_(database), open_(database.beginTransaction()) {}
        ~Transaction() {
            if (open_) database_.rollback();
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool began() const { return open_; }
        // True when the changes reached the file.
        bool commit() {
            if (!open_) return false;
            open_ = false;
            if (database_.commit()) return true;
            database_.rollback();
            return false;
        }

    private:
        CSqliteDatabase& database_;
        bool open_;
    };

    sqlite3* handle() const { return database_.get(); }

private:
    platform::UniqueFd folder_;  // declared first: closed after the connection
    platform::SqliteDb database_;
};
