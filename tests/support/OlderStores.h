#pragma once
// Builds the two older SQLite stores with SQL, in the form earlier releases
// wrote them, for the tests of their readers and of their conversion. Only
// for test suites that link the core library.
#include "core/CSqliteDatabase.h"
#include "core/CStoreText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

using SqlValue = CSqliteDatabase::Value;

// Runs one statement on the file (made when missing); the new row id.
inline int64_t runSql(const std::string& path, const std::string& sql, const std::vector<SqlValue>& values = {}) {
    auto db = CSqliteDatabase::open(path, true);
    if (!db) {
        ADD_FAILURE() << "cannot open " << path;
        return 0;
    }
    EXPECT_TRUE(db->execute(sql, values)) << sql << ": " << db->lastErrorMessage();
    return db->lastInsertRowId();
}

// One column of every row a query yields, as texts ("<null>" for NULL).
inline std::vector<std::string> queryColumn(const std::string& path, const std::string& sql,
                                            const std::string& column, const std::vector<SqlValue>& values = {}) {
    std::vector<std::string> texts;
    auto db = CSqliteDatabase::open(path, false);
    if (!db) return texts;
    auto statement = db->prepare(sql, values);
    if (!statement) return texts;
    while (statement->step()) texts.push_back(statement->text(column).value_or("<null>"));
    return texts;
}

// Base64 in 64-character lines joined by CR LF (the older store's texts).
inline std::string lineBase64(const std::string& text) { return CStoreText::lineBase64(text); }

// A secret DES-enciphered under the build's key text, as one-line Base64.
inline std::string desBase64(const std::string& secret) { return CStoreText::encipherSecret(secret).value_or(""); }

// ---- the older store, "Quillmere.db" ----

inline const char* kServerTableSql =
    "CREATE TABLE \"server_tab\" (\"server_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"server_name\" TEXT, "
    "\"server_type\" TEXT, \"host_url\" TEXT, \"default_port\" INTEGER, \"default_path\" TEXT, \"user_name\" TEXT, "
    "\"user_key\" TEXT, \"server_param1\" TEXT, \"server_param2\" TEXT)";
inline const char* kTaskTableSql =
    "CREATE TABLE \"task_tab\" (\"task_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"task_mode\" INTEGER, "
    "\"task_statu\" INTEGER, \"task_opt\" INTEGER, \"error_code\" INTEGER, \"error_message\" TEXT, "
    "\"server_id\" INTEGER, \"target_name\" TEXT, \"target_path\" TEXT, \"caches_name\" TEXT, \"caches_path\" TEXT, "
    "\"total_size\" TEXT, \"current_size\" TEXT, \"finish_time\" TEXT, \"task_info1\" TEXT, \"task_info2\" TEXT)";
inline const char* kVersionTableSql =
    "CREATE TABLE \"version_tab\" (\"version_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"last_version\" TEXT, \"last_build\" TEXT)";

struct ServerRow {
    std::string name;
    std::string type;
    std::string host;
    int64_t port = 0;
    std::string path;
    std::string user;
    std::string secret;   // the password, or the pass phrase with a key path
    std::string keyPath;  // relative to the container
};

inline int64_t insertServerRow(const std::string& store, const ServerRow& row) {
    return runSql(store,
                  "INSERT INTO server_tab (server_name, server_type, host_url, default_port, default_path, user_name, "
                  "user_key, server_param1, server_param2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {lineBase64(row.name), row.type, lineBase64(row.host), row.port, lineBase64(row.path),
                   lineBase64(row.user), desBase64(row.secret), lineBase64(row.keyPath), lineBase64("")});
}

// The built-in rows as a release prepared them.
inline void insertBuiltInRows(const std::string& store) {
    for (auto [type, path] : {std::pair{"DropBox", "/"}, {"Website", "/"}, {"GoogleDrive", "root"}, {"Box.net", "root"}})
        insertServerRow(store, {type, type, type, 0, path, "tarnwell", "", ""});
}

// A store as the last release left it: its tables and built-in rows.
inline void makeOlderStore(const std::string& store) {
    runSql(store, kServerTableSql);
    runSql(store, kTaskTableSql);
    runSql(store, kVersionTableSql);
    insertBuiltInRows(store);
}

// The id of the built-in row of a service.
inline int64_t builtInServerID(const std::string& store, const std::string& type) {
    auto ids = queryColumn(store, "SELECT server_id FROM server_tab WHERE server_type = ?", "server_id", {type});
    return ids.empty() ? 0 : std::stoll(ids.back());
}

struct TaskRow {
    int64_t mode = 2;
    int64_t statu = 1;
    int64_t serverID = 0;
    std::string targetName{};
    std::string targetPath{};  // relative for a download
    std::string cachesName{};
    std::string cachesPath{};  // relative for a download
    int64_t totalSize = 0;
    std::optional<std::string> finishTime{};  // "LLL dd, yyyy hh:mm a"
    std::string source{};                     // task_info1: relative for an upload
    std::string extra{};                      // task_info2
};

inline int64_t insertTaskRow(const std::string& store, const TaskRow& row) {
    SqlValue finish = std::monostate{};
    if (row.finishTime) finish = *row.finishTime;
    return runSql(store,
                  "INSERT INTO task_tab (task_mode, task_statu, task_opt, error_code, error_message, server_id, "
                  "target_name, target_path, caches_name, caches_path, total_size, current_size, finish_time, "
                  "task_info1, task_info2) VALUES (?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
                  {row.mode, row.statu, lineBase64(""), row.serverID, lineBase64(row.targetName),
                   lineBase64(row.targetPath), lineBase64(row.cachesName), lineBase64(row.cachesPath), row.totalSize,
                   finish, lineBase64(row.source), lineBase64(row.extra)});
}

// ---- the oldest store, "appData" ----

inline void createOldestTables(const std::string& store, bool withWebsite = true) {
    runSql(store,
           "CREATE TABLE \"APPDATA\" (\"SERVERID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"SERVERNAME\" TEXT "
           "NOT NULL, \"SERVERPATH\" TEXT NOT NULL, \"SERVERPORT\" TEXT NOT NULL, \"SERVERTYPE\" TEXT NOT NULL, "
           "\"USERNAME\" TEXT NOT NULL, \"PASSWORD\" TEXT NOT NULL, \"SERVERURL\" TEXT NOT NULL)");
    if (withWebsite)
        runSql(store,
               "CREATE TABLE \"WEBSITE\" (\"MARKID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"MARKNAME\" TEXT "
               "NOT NULL, \"MARKLOCATION\" TEXT NOT NULL)");
    runSql(store,
           "CREATE TABLE \"HISTORYDATA\" (\"HISTORYID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"FILENAME\" "
           "TEXT NOT NULL, \"FILETYPE\" TEXT NOT NULL, \"LOCALPATH\" TEXT NOT NULL, \"UPORDOWN\" TEXT NOT NULL, "
           "\"FILESIZE\" TEXT NOT NULL, \"FINISHDATE\" TEXT NOT NULL)");
    runSql(store,
           "CREATE TABLE \"VERSIONDATA\" (\"VERSIONID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"VERSION\" TEXT "
           "NOT NULL)");
}

// Base64 of the oldest store: one line.
inline std::string oneLineBase64(const std::string& text) { return CStoreText::oneLineBase64(text); }

struct OldServer {
    std::string name, path, port, type, user, password, url;
};

// A server row, in Base64 with the enciphered password when `encoded` (the
// form from version 1.1 on), else as plain text.
inline void insertOldServer(const std::string& store, const OldServer& s, bool encoded) {
    auto form = [&](const std::string& text) { return encoded ? oneLineBase64(text) : text; };
    runSql(store,
           "INSERT INTO APPDATA (SERVERNAME, SERVERPATH, SERVERPORT, SERVERTYPE, USERNAME, PASSWORD, SERVERURL) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           {form(s.name), form(s.path), form(s.port), form(s.type), form(s.user),
            encoded ? desBase64(s.password) : s.password, form(s.url)});
}

inline void insertOldHistory(const std::string& store, const std::string& name, const std::string& localPath,
                             const std::string& direction, const std::string& size, const std::string& finish) {
    runSql(store,
           "INSERT INTO HISTORYDATA (FILENAME, FILETYPE, LOCALPATH, UPORDOWN, FILESIZE, FINISHDATE) "
           "VALUES (?, '1', ?, ?, ?, ?)",
           {oneLineBase64(name), oneLineBase64(localPath), direction, size, finish});
}

}  // namespace quilltest
