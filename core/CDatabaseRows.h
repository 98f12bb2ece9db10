#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CSqliteDatabase.h"

class CServerItem;
class CTaskItem;

// The rows of the older store (CDatabaseWrapper) and the records they stand
// for: the text forms of its columns (line-broken Base64, DES-enciphered
// secrets), the statements and values of server and task rows, and the
// records read back from them. Every statement binds its values. Class
// operations only.
class CDatabaseRows {
public:
    using Value = CSqliteDatabase::Value;

    static constexpr const char* kInsertServer =
        "INSERT INTO server_tab (server_name, server_type, host_url, default_port, default_path, user_name, user_key, "
        "server_param1, server_param2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    static constexpr const char* kUpdateServer =
        "UPDATE server_tab SET server_name = ?, server_type = ?, host_url = ?, default_path = ?, default_port = ?, "
        "user_name = ?, user_key = ?, server_param1 = ?, server_param2 = ? WHERE server_id = ?";
    static constexpr const char* kInsertTask =
        "INSERT INTO task_tab (task_mode, task_statu, task_opt, error_code, error_message, server_id, target_name, "
        "target_path, caches_name, caches_path, total_size, current_size, finish_time, task_info1, task_info2) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    static constexpr const char* kUpdateTask =
        "UPDATE task_tab SET task_mode = ?, task_statu = ?, task_opt = ?, error_code = ?, error_message = ?, "
        "server_id = ?, target_name = ?, target_path = ?, caches_name = ?, caches_path = ?, total_size = ?, "
        "current_size = ?, finish_time = ?, task_info1 = ?, task_info2 = ? WHERE task_id = ?";

    // ---- text forms ----
    // Line-broken Base64; NULL for an absent text.
    static Value encodeText(const std::optional<std::string>& text);
    // NULL reads as the empty text; bytes that are no UTF-8 give nothing.
    static std::optional<std::string> decodeText(const std::optional<std::string>& column);
    // An absent secret is enciphered as the empty one.
    static Value encodeSecret(const std::optional<std::string>& secret);
    static std::optional<std::string> decodeSecret(const std::optional<std::string>& column);
    // The user-name column of the built-in rows.
    static std::string builtInUserNameColumn();

    // ---- server rows ----
    static std::vector<Value> insertServerValues(const CServerItem& item);
    static std::vector<Value> updateServerValues(const CServerItem& item);
    // The new row id, also set as the item's serverID; 0 on failure.
    static int64_t insertServerIn(CSqliteDatabase& db, CServerItem& item);
    static std::shared_ptr<CServerItem> serverFromRow(const CSqliteStatement& row);
    // A bookmark carries its id, name, type and address only.
    static std::shared_ptr<CServerItem> websiteFromRow(const CSqliteStatement& row);
    // The records of the rows the statement yields; nothing when it fails.
    template <class Item, class Make>
    static std::optional<std::vector<std::shared_ptr<Item>>> readList(CSqliteDatabase& db, const std::string& sql,
                                                                      const std::vector<Value>& values, Make make) {
        auto statement = db.prepare(sql, values);
        if (!statement) return std::nullopt;
        std::vector<std::shared_ptr<Item>> items;
        while (statement->step()) items.push_back(make(*statement));
        if (statement->failed()) return std::nullopt;
        return items;
    }
    static std::shared_ptr<CServerItem> selectServerIn(CSqliteDatabase& db, int64_t serverID);
    // The id of the last built-in row of the type, 0 when none.
    static int64_t builtInServerIDIn(CSqliteDatabase& db, const char* type);
    static bool insertBuiltInRow(CSqliteDatabase& db, const std::string& type, const std::string& path,
                                 const std::string& url);

    // ---- task rows ----
    static std::vector<Value> taskValues(const CTaskItem& item, bool update);
    static int64_t insertTaskIn(CSqliteDatabase& db, CTaskItem& item);
    // Reads task rows; plainOnly makes every row a CTaskItem and leaves the
    // server type unset (the history).
    static std::optional<std::vector<std::shared_ptr<CTaskItem>>> readTasks(CSqliteDatabase& db, const std::string& sql,
                                                                            const std::vector<Value>& values,
                                                                            bool plainOnly);
};
