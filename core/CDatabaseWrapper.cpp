#include "core/CDatabaseWrapper.h"

#include "core/AppDataBase.h"
#include "core/CAppVersion.h"
#include "core/CBoxTaskItem.h"
#include "core/CGoogleDriveTaskItem.h"
#include "core/CHostObject.h"
#include "core/CPathManager.h"
#include "core/CSqliteDatabase.h"
#include "core/CStoreText.h"
#include "core/CustomDate.h"
#include "core/NSStringExtension.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"

#include <algorithm>
#include <cstdio>

using platform::FileManager;
using platform::TextUtils;
using Value = CSqliteDatabase::Value;

namespace {

// ---- text forms of the store ----

// Line-broken Base64; NULL for an absent text.
Value encodeText(const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    return CStoreText::lineBase64(*text);
}

// NULL reads as the empty text; bytes that are no UTF-8 give nothing.
std::optional<std::string> decodeText(const std::optional<std::string>& column) {
    if (!column) return std::string();
    return CStoreText::textFromBase64(*column);
}

// An absent secret is enciphered as the empty one.
Value encodeSecret(const std::optional<std::string>& secret) {
    auto cipher = CStoreText::encipherSecret(secret.value_or(""));
    if (!cipher) return std::monostate{};
    return *cipher;
}

std::optional<std::string> decodeSecret(const std::optional<std::string>& column) {
    if (!column) return std::nullopt;
    std::string bytes = NSStringExtension::bytesWithBase64String(*column);
    return CStoreText::decipherSecret(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

Value unsignedValue(uint64_t v) { return static_cast<int64_t>(v); }

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

std::string builtInUserNameColumn() {
    return CStoreText::lineBase64(CDatabaseWrapper::kBuiltInUserName);
}

// ---- tables ----

const char* const kCreateServerTable =
    "CREATE TABLE IF NOT EXISTS \"server_tab\" (\"server_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"server_name\" TEXT, \"server_type\" TEXT, \"host_url\" TEXT, \"default_port\" INTEGER, "
    "\"default_path\" TEXT, \"user_name\" TEXT, \"user_key\" TEXT, \"server_param1\" TEXT, \"server_param2\" TEXT)";
const char* const kCreateTaskTable =
    "CREATE TABLE IF NOT EXISTS \"task_tab\" (\"task_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"task_mode\" INTEGER, \"task_statu\" INTEGER, \"task_opt\" INTEGER, \"error_code\" INTEGER, "
    "\"error_message\" TEXT, \"server_id\" INTEGER, \"target_name\" TEXT, \"target_path\" TEXT, "
    "\"caches_name\" TEXT, \"caches_path\" TEXT, \"total_size\" TEXT, \"current_size\" TEXT, "
    "\"finish_time\" TEXT, \"task_info1\" TEXT, \"task_info2\" TEXT)";
const char* const kCreateVersionTable =
    "CREATE TABLE IF NOT EXISTS \"version_tab\" (\"version_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"last_version\" TEXT, \"last_build\" TEXT)";

const char* createStatementFor(const std::string& table) {
    if (table == "server_tab") return kCreateServerTable;
    if (table == "task_tab") return kCreateTaskTable;
    if (table == "version_tab") return kCreateVersionTable;
    return nullptr;
}

// One creation in a transaction of its own.
bool createTableIn(CSqliteDatabase& db, const std::string& table) {
    const char* sql = createStatementFor(table);
    if (!sql) return false;
    CSqliteDatabase::Transaction transaction(db);
    return transaction.began() && db.execute(sql) && transaction.commit();
}

// ---- server rows ----

const char* const kInsertServer =
    "INSERT INTO server_tab (server_name, server_type, host_url, default_port, default_path, user_name, user_key, "
    "server_param1, server_param2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kUpdateServer =
    "UPDATE server_tab SET server_name = ?, server_type = ?, host_url = ?, default_path = ?, default_port = ?, "
    "user_name = ?, user_key = ?, server_param1 = ?, server_param2 = ? WHERE server_id = ?";

// The values of a server row; with a key path the pass phrase is the stored
// secret and the key path is kept relative.
struct ServerColumns {
    Value secret;
    Value keyPath;
};

ServerColumns serverColumns(const CServerItem& item) {
    if (isEmpty(item.keyPath())) return {encodeSecret(item.passWord()), encodeText(item.keyPath())};
    return {encodeSecret(item.passPhrase()), encodeText(CDatabaseWrapper::removeAbsolutePrefixForPath(item.keyPath()))};
}

std::vector<Value> insertServerValues(const CServerItem& item) {
    ServerColumns columns = serverColumns(item);
    return {encodeText(item.serverName()), CSqliteStatement::textValue(item.serverType()), encodeText(item.hostURL()),
            item.defaultPort(),            encodeText(item.defaultPath()),                  encodeText(item.userName()),
            columns.secret,                columns.keyPath,                                 encodeText(item.caPath())};
}

std::vector<Value> updateServerValues(const CServerItem& item) {
    ServerColumns columns = serverColumns(item);
    return {encodeText(item.serverName()), CSqliteStatement::textValue(item.serverType()), encodeText(item.hostURL()),
            encodeText(item.defaultPath()), item.defaultPort(),                             encodeText(item.userName()),
            columns.secret,                 columns.keyPath,                                encodeText(item.caPath()),
            item.serverID()};
}

int64_t insertServerIn(CSqliteDatabase& db, CServerItem& item) {
    if (!db.execute(kInsertServer, insertServerValues(item))) return 0;
    item.setServerID(db.lastInsertRowId());
    return item.serverID();
}

std::shared_ptr<CServerItem> serverFromRow(const CSqliteStatement& row) {
    auto item = std::make_shared<CServerItem>();
    item->setServerID(row.integer("server_id"));
    item->setServerName(decodeText(row.text("server_name")));
    item->setServerType(row.text("server_type"));
    item->setHostURL(decodeText(row.text("host_url")));
    item->setDefaultPath(decodeText(row.text("default_path")));
    item->setDefaultPort(row.integer("default_port"));
    item->setUserName(decodeText(row.text("user_name")));
    auto keyPath = decodeText(row.text("server_param1"));
    if (!isEmpty(keyPath)) item->setKeyPath(CDatabaseWrapper::addAbsolutePrefixForPath(keyPath));
    item->setCaPath(decodeText(row.text("server_param2")));
    auto secret = decodeSecret(row.text("user_key"));
    if (isEmpty(item->keyPath()))
        item->setPassWord(secret);
    else
        item->setPassPhrase(secret);
    return item;
}

// A bookmark carries its id, name, type and address only.
std::shared_ptr<CServerItem> websiteFromRow(const CSqliteStatement& row) {
    auto item = std::make_shared<CServerItem>();
    item->setServerID(row.integer("server_id"));
    item->setServerName(decodeText(row.text("server_name")));
    item->setServerType(row.text("server_type"));
    item->setHostURL(decodeText(row.text("host_url")));
    return item;
}

template <class Item, class Make>
std::optional<std::vector<std::shared_ptr<Item>>> readList(CSqliteDatabase& db, const std::string& sql,
                                                           const std::vector<Value>& values, Make make) {
    auto statement = db.prepare(sql, values);
    if (!statement) return std::nullopt;
    std::vector<std::shared_ptr<Item>> items;
    while (statement->step()) items.push_back(make(*statement));
    if (statement->failed()) return std::nullopt;
    return items;
}

std::shared_ptr<CServerItem> selectServerIn(CSqliteDatabase& db, int64_t serverID) {
    if (serverID < 1) return nullptr;
    auto items = readList<CServerItem>(db, "SELECT * FROM server_tab WHERE server_id = ?", {serverID}, serverFromRow);
    if (!items || items->empty()) return nullptr;
    return items->front();
}

int64_t builtInServerIDIn(CSqliteDatabase& db, const char* type) {
    auto statement = db.prepare("SELECT * FROM server_tab WHERE server_type = ? AND user_name = ?",
                                {std::string(type), builtInUserNameColumn()});
    if (!statement) return 0;
    int64_t id = 0;
    while (statement->step()) id = statement->integer("server_id");
    return statement->failed() ? 0 : id;
}

// The built-in rows: marker user name, port 0, no key path, empty password.
CServerItem builtInRow(const std::string& type, const std::string& path, const std::string& url) {
    CServerItem item;
    item.setServerName(type);
    item.setServerType(type);
    item.setDefaultPath(path);
    item.setHostURL(url);
    item.setUserName(std::string(CDatabaseWrapper::kBuiltInUserName));
    item.setPassWord(std::string());
    return item;
}

bool insertBuiltInRow(CSqliteDatabase& db, const std::string& type, const std::string& path, const std::string& url) {
    CServerItem item = builtInRow(type, path, url);
    CSqliteDatabase::Transaction transaction(db);
    return transaction.began() && insertServerIn(db, item) > 0 && transaction.commit();
}

// ---- task rows ----

const char* const kInsertTask =
    "INSERT INTO task_tab (task_mode, task_statu, task_opt, error_code, error_message, server_id, target_name, "
    "target_path, caches_name, caches_path, total_size, current_size, finish_time, task_info1, task_info2) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kUpdateTask =
    "UPDATE task_tab SET task_mode = ?, task_statu = ?, task_opt = ?, error_code = ?, error_message = ?, "
    "server_id = ?, target_name = ?, target_path = ?, caches_name = ?, caches_path = ?, total_size = ?, "
    "current_size = ?, finish_time = ?, task_info1 = ?, task_info2 = ? WHERE task_id = ?";

std::vector<Value> taskValues(const CTaskItem& item, bool update) {
    const uint64_t mode = item.taskMode();
    std::optional<std::string> targetPath = item.targetPathWithoutName();
    std::optional<std::string> cachesPath = item.cachesPathWithoutName();
    std::optional<std::string> filePathWithName = item.fileItem() ? item.fileItem()->filePathWithName() : std::nullopt;
    const auto* drive = dynamic_cast<const CGoogleDriveTaskItem*>(&item);
    const auto* box = dynamic_cast<const CBoxTaskItem*>(&item);

    std::string source;
    if (mode == CTaskItem::kModeDownload) {
        targetPath = CDatabaseWrapper::removeAbsolutePrefixForPath(targetPath);
        cachesPath = CDatabaseWrapper::removeAbsolutePrefixForPath(cachesPath);
    }
    if (mode == CTaskItem::kModeUpload) {
        source = CDatabaseWrapper::removeAbsolutePrefixForPath(filePathWithName).value_or("");
    } else if (mode == CTaskItem::kModeDownload && drive) {
        source = item.fileItem() ? item.fileItem()->filePath().value_or("") : "";
    } else if (update) {
        source = filePathWithName.value_or("");
    }

    std::string extra;
    if (drive) extra = drive->targetFolderID().value_or("");
    if (box) extra = box->targetBoxID().value_or("");

    Value finish = std::monostate{};
    if (item.finishTime()) finish = CustomDate::stringFromDateDateFormat(*item.finishTime(), CustomDate::kRowPattern);

    std::vector<Value> values = {unsignedValue(mode),
                                 unsignedValue(item.taskStatu()),
                                 unsignedValue(item.taskOpt()),
                                 unsignedValue(item.errorCode()),
                                 encodeText(item.errorMessage()),
                                 item.serverID(),
                                 encodeText(item.targetName()),
                                 encodeText(targetPath),
                                 encodeText(item.cachesName()),
                                 encodeText(cachesPath),
                                 item.totalSize(),
                                 item.currentSize(),
                                 finish,
                                 CStoreText::oneLineBase64(source),
                                 encodeText(extra)};
    if (update) values.push_back(item.taskID());
    return values;
}

int64_t insertTaskIn(CSqliteDatabase& db, CTaskItem& item) {
    if (!db.execute(kInsertTask, taskValues(item, false))) return 0;
    item.setTaskID(db.lastInsertRowId());
    return item.taskID();
}

// Reads task rows; plainOnly makes every row a CTaskItem and leaves the
// server type unset (the history).
std::optional<std::vector<std::shared_ptr<CTaskItem>>> readTasks(CSqliteDatabase& db, const std::string& sql,
                                                                 const std::vector<Value>& values, bool plainOnly) {
    const int64_t driveID = builtInServerIDIn(db, "GoogleDrive");
    const int64_t boxID = builtInServerIDIn(db, "Box.net");
    auto statement = db.prepare(sql, values);
    if (!statement) return std::nullopt;
    std::vector<std::shared_ptr<CTaskItem>> items;
    while (statement->step()) {
        const CSqliteStatement& row = *statement;
        const int64_t serverID = row.integer("server_id");
        const bool isDrive = driveID > 0 && serverID == driveID;
        const bool isBox = boxID > 0 && serverID == boxID;
        std::shared_ptr<CTaskItem> item;
        if (!plainOnly && isDrive) {
            auto drive = std::make_shared<CGoogleDriveTaskItem>();
            drive->setTargetFolderID(decodeText(row.text("task_info2")));
            item = drive;
        } else if (!plainOnly && isBox) {
            auto box = std::make_shared<CBoxTaskItem>();
            box->setTargetBoxID(decodeText(row.text("task_info2")));
            item = box;
        } else {
            item = std::make_shared<CTaskItem>();
        }
        item->setTaskID(row.integer("task_id"));
        item->setTaskMode(static_cast<uint64_t>(row.integer("task_mode")));
        item->setTaskStatu(static_cast<uint64_t>(row.integer("task_statu")));
        item->setTaskOpt(static_cast<uint64_t>(row.integer("task_opt")));
        item->setErrorCode(static_cast<uint64_t>(row.integer("error_code")));
        item->setServerID(serverID);
        item->setTotalSize(row.integer("total_size"));
        item->setCurrentSize(row.integer("current_size"));

        std::optional<std::string> targetPath = decodeText(row.text("target_path"));
        std::optional<std::string> cachesPath = decodeText(row.text("caches_path"));
        std::optional<std::string> source = decodeText(row.text("task_info1"));
        if (item->taskMode() == CTaskItem::kModeDownload) {
            targetPath = CDatabaseWrapper::addAbsolutePrefixForPath(targetPath);
            cachesPath = CDatabaseWrapper::addAbsolutePrefixForPath(cachesPath);
        } else if (item->taskMode() == CTaskItem::kModeUpload) {
            source = CDatabaseWrapper::addAbsolutePrefixForPath(source);
        }
        item->setTargetPathWithoutName(targetPath);
        item->setCachesPath(cachesPath);
        item->setTargetName(decodeText(row.text("target_name")));
        item->setCachesName(decodeText(row.text("caches_name")));
        item->setErrorMessage(decodeText(row.text("error_message")));
        if (auto finish = row.text("finish_time"))
            item->setFinishTime(CustomDate::dateFromStringDateFormat(*finish, CustomDate::kRowPattern));

        const std::string sourceText = source.value_or("");
        const bool download = item->taskMode() == CTaskItem::kModeDownload;
        auto file = item->fileItem();
        if (download && isDrive) {
            file->setFileName(item->targetName());
            file->setFilePath(sourceText);
        } else if (download && isBox) {
            file->setFileName(item->targetName());
        } else {
            file->setFileName(TextUtils::lastPathComponent(sourceText));
            file->setFilePath(TextUtils::deletingLastPathComponent(sourceText));
        }
        file->setFileFlag(CFileItem::kKindFile);
        items.push_back(std::move(item));
    }
    if (statement->failed()) return std::nullopt;
    if (!plainOnly) {
        for (auto& item : items) {
            if (auto server = selectServerIn(db, item->serverID())) item->setServerType(server->serverType());
        }
    }
    return items;
}

// One row operation on a connection of its own.
template <class Result, class Operation>
Result withStore(Result failure, Operation operation) {
    auto db = CDatabaseWrapper::openStore();
    if (!db) return failure;
    return operation(*db);
}

// A write in a transaction of its own; true when it reached the file.
bool writeInTransaction(const std::string& sql, const std::vector<Value>& values) {
    return withStore(false, [&](CSqliteDatabase& db) {
        CSqliteDatabase::Transaction transaction(db);
        return transaction.began() && db.execute(sql, values) && transaction.commit();
    });
}

// An insert in a transaction of its own; the new row id, 0 on failure.
template <class Insert>
int64_t insertInTransaction(Insert insert) {
    return withStore(int64_t(0), [&](CSqliteDatabase& db) {
        CSqliteDatabase::Transaction transaction(db);
        if (!transaction.began()) return int64_t(0);
        int64_t id = insert(db);
        return id > 0 && transaction.commit() ? id : int64_t(0);
    });
}

CServerItem websiteRow(const CServerItem& item) {
    CServerItem row;
    row.setServerID(item.serverID());
    row.setServerName(item.serverName());
    row.setServerType(std::string("Website"));
    row.setHostURL(item.hostURL());
    row.setDefaultPath(std::string());
    row.setUserName(std::string());
    row.setPassWord(std::string());
    row.setCaPath(std::string());
    return row;
}

// The process-wide connection of accessdb.
struct SharedConnection {
    std::string path;
    std::unique_ptr<CSqliteDatabase> db;
};
SharedConnection& sharedConnection() {
    static SharedConnection connection;
    return connection;
}

}  // namespace

// ---- paths ----

std::string CDatabaseWrapper::pathDatabase() {
    return TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFileName);
}

std::unique_ptr<CSqliteDatabase> CDatabaseWrapper::openStore(bool create) {
    return CSqliteDatabase::open(pathDatabase(), create);
}

std::optional<std::string> CDatabaseWrapper::removeAbsolutePrefixForPath(const std::optional<std::string>& path) {
    return CPathManager::sharedPathManager().removeAbsolutePrefixForPath(path);
}

std::optional<std::string> CDatabaseWrapper::addAbsolutePrefixForPath(const std::optional<std::string>& path) {
    return CPathManager::sharedPathManager().addAbsolutePrefixForPath(path);
}

// ---- server rows ----

int64_t CDatabaseWrapper::insertServerItem(CServerItem& item) {
    return insertInTransaction([&](CSqliteDatabase& db) { return insertServerIn(db, item); });
}

bool CDatabaseWrapper::updateServerItem(const CServerItem& item) {
    return writeInTransaction(kUpdateServer, updateServerValues(item));
}

bool CDatabaseWrapper::removeServerItemWithID(int64_t serverID) {
    if (serverID < 1) return false;
    return writeInTransaction("DELETE FROM server_tab WHERE server_id = ?", {serverID});
}

bool CDatabaseWrapper::removeAllServerItem() {
    return writeInTransaction("DELETE FROM server_tab WHERE server_type = ? OR server_type = ? OR server_type = ?",
                              {std::string("FTP"), std::string("SFTP"), std::string("FTPS")});
}

std::shared_ptr<CServerItem> CDatabaseWrapper::selectServerItemByID(int64_t serverID) {
    return withStore(std::shared_ptr<CServerItem>(),
                     [&](CSqliteDatabase& db) { return selectServerIn(db, serverID); });
}

std::optional<std::vector<std::shared_ptr<CServerItem>>> CDatabaseWrapper::serverItemList() {
    using List = std::optional<std::vector<std::shared_ptr<CServerItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return readList<CServerItem>(db,
                                     "SELECT * FROM server_tab WHERE server_type = ? OR server_type = ? OR "
                                     "server_type = ?",
                                     {std::string("FTP"), std::string("SFTP"), std::string("FTPS")}, serverFromRow);
    });
}

// ---- website bookmarks ----

int64_t CDatabaseWrapper::insertWebsiteItem(CServerItem& item) {
    CServerItem row = websiteRow(item);
    int64_t id = insertInTransaction([&](CSqliteDatabase& db) { return insertServerIn(db, row); });
    if (id > 0) item.setServerID(id);
    return id;
}

bool CDatabaseWrapper::updateWebsiteItem(const CServerItem& item) {
    return writeInTransaction(kUpdateServer, updateServerValues(websiteRow(item)));
}

bool CDatabaseWrapper::removeWebsiteItemWithID(int64_t serverID) {
    if (serverID < 1) return false;
    return writeInTransaction("DELETE FROM server_tab WHERE server_id = ? AND user_name <> ?",
                              {serverID, builtInUserNameColumn()});
}

bool CDatabaseWrapper::removeAllWebsiteItem() {
    return writeInTransaction("DELETE FROM server_tab WHERE server_type = ? AND user_name <> ?",
                              {std::string("Website"), builtInUserNameColumn()});
}

std::shared_ptr<CServerItem> CDatabaseWrapper::selectWebsiteItemByID(int64_t serverID) {
    if (serverID < 1) return nullptr;
    return withStore(std::shared_ptr<CServerItem>(), [&](CSqliteDatabase& db) -> std::shared_ptr<CServerItem> {
        auto items = readList<CServerItem>(
            db, "SELECT * FROM server_tab WHERE server_id = ? AND server_type = ? AND user_name <> ?",
            {serverID, std::string("Website"), builtInUserNameColumn()}, websiteFromRow);
        if (!items || items->empty()) return nullptr;
        return items->front();
    });
}

std::optional<std::vector<std::shared_ptr<CServerItem>>> CDatabaseWrapper::websiteItemList() {
    using List = std::optional<std::vector<std::shared_ptr<CServerItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return readList<CServerItem>(db, "SELECT * FROM server_tab WHERE server_type = ? AND user_name <> ?",
                                     {std::string("Website"), builtInUserNameColumn()}, websiteFromRow);
    });
}

// ---- built-in rows ----

int64_t CDatabaseWrapper::dropboxServerID() {
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return builtInServerIDIn(db, "DropBox"); });
}

int64_t CDatabaseWrapper::downloadHelperServerID() {
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return builtInServerIDIn(db, "Website"); });
}

int64_t CDatabaseWrapper::googleDriveServerID() {
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return builtInServerIDIn(db, "GoogleDrive"); });
}

int64_t CDatabaseWrapper::boxServerID() {
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return builtInServerIDIn(db, "Box.net"); });
}

// ---- task rows ----

int64_t CDatabaseWrapper::insertTaskItem(CTaskItem& item) {
    return insertInTransaction([&](CSqliteDatabase& db) { return insertTaskIn(db, item); });
}

bool CDatabaseWrapper::updateTaskItem(const CTaskItem& item) {
    return writeInTransaction(kUpdateTask, taskValues(item, true));
}

bool CDatabaseWrapper::removeTaskItemWithID(int64_t taskID) {
    if (taskID < 1) return false;
    return writeInTransaction("DELETE FROM task_tab WHERE task_id = ?", {taskID});
}

bool CDatabaseWrapper::clearupDownloadHistoryTaskItem() {
    return writeInTransaction("DELETE FROM task_tab WHERE (task_mode = ? AND task_statu = ?)",
                              {int64_t(CTaskItem::kModeDownload), int64_t(CTaskItem::kStatuHistory)});
}

bool CDatabaseWrapper::clearupUploadHistoryTaskItem() {
    return writeInTransaction("DELETE FROM task_tab WHERE (task_mode = ? AND task_statu == ?)",
                              {int64_t(CTaskItem::kModeUpload), int64_t(CTaskItem::kStatuHistory)});
}

bool CDatabaseWrapper::clearupHistoryTaskItem() {
    return writeInTransaction("DELETE FROM task_tab WHERE task_statu = ?", {int64_t(CTaskItem::kStatuHistory)});
}

std::shared_ptr<CTaskItem> CDatabaseWrapper::selectTaskItemByID(int64_t taskID) {
    return withStore(std::shared_ptr<CTaskItem>(), [&](CSqliteDatabase& db) -> std::shared_ptr<CTaskItem> {
        auto items = readTasks(db, "SELECT * FROM task_tab WHERE task_id = ?", {taskID}, false);
        if (!items || items->empty()) return nullptr;
        return items->front();
    });
}

std::optional<std::vector<std::shared_ptr<CTaskItem>>> CDatabaseWrapper::taskItemList() {
    using List = std::optional<std::vector<std::shared_ptr<CTaskItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return readTasks(db, "SELECT * FROM task_tab WHERE task_statu <> ?", {int64_t(CTaskItem::kStatuHistory)},
                         false);
    });
}

std::optional<std::vector<std::shared_ptr<CTaskItem>>> CDatabaseWrapper::historyList() {
    using List = std::optional<std::vector<std::shared_ptr<CTaskItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return readTasks(db, "SELECT * FROM task_tab WHERE task_statu = ?", {int64_t(CTaskItem::kStatuHistory)}, true);
    });
}

bool CDatabaseWrapper::taskTableSwitchToRelativePath() {
    return withStore(false, [](CSqliteDatabase& db) {
        struct Row {
            int64_t id;
            std::optional<std::string> targetPath, cachesPath, source;
        };
        std::vector<Row> rows;
        {
            auto statement = db.prepare("SELECT task_id, task_mode, target_path, caches_path, task_info1 FROM task_tab");
            if (!statement) return false;
            while (statement->step()) {
                Row row{statement->integer("task_id"), decodeText(statement->text("target_path")),
                        decodeText(statement->text("caches_path")), decodeText(statement->text("task_info1"))};
                const std::string source = row.source.value_or("");
                std::optional<std::string> folder = TextUtils::deletingLastPathComponent(source);
                const std::string name = TextUtils::lastPathComponent(source);
                const int64_t mode = statement->integer("task_mode");
                if (mode == int64_t(CTaskItem::kModeDownload)) {
                    row.targetPath = removeAbsolutePrefixForPath(row.targetPath);
                    row.cachesPath = removeAbsolutePrefixForPath(row.cachesPath);
                } else if (mode == int64_t(CTaskItem::kModeUpload)) {
                    folder = removeAbsolutePrefixForPath(folder);
                }
                row.source = TextUtils::pathByAppendingComponent(folder.value_or(""), name);
                rows.push_back(std::move(row));
            }
            if (statement->failed()) return false;
        }
        bool written = true;
        for (const Row& row : rows) {
            CSqliteDatabase::Transaction transaction(db);
            written = transaction.began() &&
                      db.execute("UPDATE task_tab SET target_path = ?, caches_path = ?, task_info1 = ? WHERE task_id = ?",
                                 {encodeText(row.targetPath), encodeText(row.cachesPath), encodeText(row.source), row.id}) &&
                      transaction.commit() && written;
        }
        return written;
    });
}

// ---- the process-wide connection ----

CSqliteDatabase* CDatabaseWrapper::accessdb() {
    SharedConnection& connection = sharedConnection();
    const std::string path = pathDatabase();
    if (!connection.db || connection.path != path) {
        connection.db = CSqliteDatabase::open(path, true);
        connection.path = path;
    }
    return connection.db.get();
}

bool CDatabaseWrapper::beginTransaction() {
    CSqliteDatabase* db = accessdb();
    return db && db->beginTransaction();
}

bool CDatabaseWrapper::commit() {
    CSqliteDatabase* db = accessdb();
    return db && db->commit();
}

bool CDatabaseWrapper::rollback() {
    CSqliteDatabase* db = accessdb();
    return db && db->rollback();
}

bool CDatabaseWrapper::checkTable(const std::string& table) {
    CSqliteDatabase* db = accessdb();
    return db && db->tableExists(table).value_or(false);
}

bool CDatabaseWrapper::createTable(const std::string& table) {
    CSqliteDatabase* db = accessdb();
    const char* sql = createStatementFor(table);
    return db && sql && db->execute(sql);
}

bool CDatabaseWrapper::executeSQL(StatementText statement) {
    CSqliteDatabase* db = accessdb();
    if (!db || !db->beginTransaction()) return false;
    bool done = (checkTable("task_tab") || createTable("task_tab")) && db->execute(statement.c_str()) && db->commit();
    if (!done) db->rollback();
    return done;
}

// ---- start-up ----

namespace {

int64_t leadingInteger(const std::optional<std::string>& text) {
    if (!text) return 0;
    return std::strtoll(text->c_str(), nullptr, 10);
}

std::optional<platform::Date> rowDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return CustomDate::dateFromStringDateFormat(*text, CustomDate::kRowPattern);
}

std::optional<std::string> serverTypeOfOldRow(const std::optional<std::string>& type) {
    if (type == "FTP") return std::string("FTP");
    if (type == "SFTP") return std::string("SFTP");
    if (type == "Dropbox") return std::string("DropBox");
    return std::nullopt;
}

bool insertVersionRow(CSqliteDatabase& db) {
    return db.execute("INSERT INTO version_tab (last_version, last_build) VALUES (?, ?)",
                      {CAppVersion::appVersion(), CAppVersion::appBuild()});
}

}  // namespace

bool CDatabaseWrapper::importOldData() {
    const uint64_t failuresBefore = CStoreText::decipherFailureCount();
    std::optional<std::vector<ServerData>> servers;
    std::optional<std::vector<WebsiteBookMark>> bookmarks;
    std::optional<std::vector<HistoryData>> downloads;
    std::optional<std::vector<HistoryData>> uploads;
    {
        auto oldStore = AppDataBase::accessdb();
        if (!oldStore) return false;
        servers = AppDataBase::loadAppData(*oldStore);
        bookmarks = AppDataBase::readWebsiteBookMark(*oldStore);
        downloads = AppDataBase::loadHistoryData(*oldStore, "download");
        uploads = AppDataBase::loadHistoryData(*oldStore, "upload");
    }
    if (!servers || !bookmarks || !downloads || !uploads) return false;

    auto db = openStore();
    if (!db) return false;
    CSqliteDatabase::Transaction transaction(*db);
    if (!transaction.began()) return false;
    for (const ServerData& server : *servers) {
        CServerItem item;
        item.setServerName(server.serverName);
        item.setHostURL(server.serverURL);
        item.setServerType(serverTypeOfOldRow(server.serverType));
        item.setDefaultPath(server.serverPath);
        item.setDefaultPort(leadingInteger(server.serverport));
        item.setUserName(server.userName);
        item.setPassWord(server.password);
        if (insertServerIn(*db, item) <= 0) return false;
    }
    for (const WebsiteBookMark& bookmark : *bookmarks) {
        CServerItem item;
        item.setServerName(bookmark.markName);
        item.setHostURL(bookmark.markLocation);
        item.setServerType(std::string("Website"));
        item.setDefaultPath(std::string());
        item.setUserName(std::string());
        item.setPassWord(std::string());
        if (insertServerIn(*db, item) <= 0) return false;
    }
    for (const HistoryData& history : *downloads) {
        CTaskItem item;
        item.setTaskStatu(CTaskItem::kStatuHistory);
        item.setTaskMode(CTaskItem::kModeDownload);
        item.setTargetName(history.fileName);
        item.setTargetPathWithName(history.localPath);
        item.setTotalSize(history.loadFileSize());
        item.fileItem()->setFileSize(history.loadFileSize());
        item.setFinishTime(rowDate(history.finishDate));
        if (insertTaskIn(*db, item) <= 0) return false;
    }
    for (const HistoryData& history : *uploads) {
        CTaskItem item;
        item.setTaskStatu(CTaskItem::kStatuHistory);
        item.setTaskMode(CTaskItem::kModeUpload);
        item.setTotalSize(history.loadFileSize());
        item.fileItem()->setFileName(history.fileName);
        item.fileItem()->setPathWithName(history.localPath);
        item.fileItem()->setFileSize(history.loadFileSize());
        item.setFinishTime(rowDate(history.finishDate));
        if (insertTaskIn(*db, item) <= 0) return false;
    }
    // The version row goes in with the rows: it is what keeps a later start
    // from importing them a second time.
    if (!insertVersionRow(*db) || !transaction.commit()) return false;
    if (CStoreText::decipherFailureCount() != failuresBefore)
        return keepStoreFileAside(AppDataBase::pathDatabase(), AppDataBase::kFileName).has_value();
    return FileManager::removeItem(AppDataBase::pathDatabase());
}

bool CDatabaseWrapper::initAppVersion() {
    auto db = openStore(true);
    if (!db) return false;

    bool hasVersion = false, hasServer = false, hasTask = false;
    {
        auto tables = db->prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND (name = ? OR name = ? OR name = ?)",
            {std::string("version_tab"), std::string("server_tab"), std::string("task_tab")});
        if (!tables) return false;
        while (tables->step()) {
            auto name = tables->text("name");
            hasVersion |= name == "version_tab";
            hasServer |= name == "server_tab";
            hasTask |= name == "task_tab";
        }
        if (tables->failed()) return false;
    }

    bool prepared = true;
    if (!hasVersion) prepared = createTableIn(*db, "version_tab") && prepared;
    if (!hasServer) {
        prepared = createTableIn(*db, "server_tab") && prepared;
        prepared = insertBuiltInRow(*db, "DropBox", "/", "DropBox") && prepared;
        prepared = insertBuiltInRow(*db, "Website", "/", "https://quillmere.example/") && prepared;
    }
    if (builtInServerIDIn(*db, "GoogleDrive") <= 0)
        prepared = insertBuiltInRow(*db, "GoogleDrive", "root", "GoogleDrive") && prepared;
    if (builtInServerIDIn(*db, "Box.net") <= 0)
        prepared = insertBuiltInRow(*db, "Box.net", "root", "Box.net") && prepared;
    if (!hasTask) prepared = createTableIn(*db, "task_tab") && prepared;
    if (!prepared) return false;

    // Rows written by releases that stored absolute paths are rewritten
    // before anything is imported; the rule leaves relative paths as they
    // are, so no path is cut twice.
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.boolForKey(kSwitchToRelativePathKey) && taskTableSwitchToRelativePath()) {
        defaults.setBool(kSwitchToRelativePathKey, true);
        defaults.synchronize();
    }

    bool preparedByThisRelease = false;
    {
        auto version = db->prepare("SELECT * FROM version_tab WHERE last_version = ? AND last_build = ?",
                                   {CAppVersion::appVersion(), CAppVersion::appBuild()});
        if (!version) return false;
        preparedByThisRelease = version->step();
        if (version->failed()) return false;
    }
    const bool hasOldStore = FileManager::fileExistsAtPath(AppDataBase::pathDatabase());
    if (!preparedByThisRelease) {
        // A failed import leaves "appData" and writes no version row, so the
        // next start imports it again.
        if (hasOldStore) {
            importOldData();
        } else {
            CSqliteDatabase::Transaction transaction(*db);
            if (!transaction.began() || !insertVersionRow(*db) || !transaction.commit()) return false;
        }
    } else if (hasOldStore) {
        // Imported by an earlier start (the version row was written with
        // its rows); only its removal failed then.
        FileManager::removeItem(AppDataBase::pathDatabase());
    }
    return true;
}

std::optional<std::string> CDatabaseWrapper::keepStoreFileAside(const std::string& path, const std::string& storeName) {
    // Owner-only before the move, so that the kept file is never readable by others.
    FileManager::setPermissions(path, 0600);
    const std::string folder = TextUtils::deletingLastPathComponent(path);
    std::string used;
    if (!FileManager::moveItemToFreeName(path, folder, storeName + ".kept", FileManager::kBlankNumbering, &used)) {
        std::fprintf(stderr, "quillmere: some secrets of %s could not be deciphered, and the store could not be kept "
                     "aside\n", storeName.c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "quillmere: some secrets of %s could not be deciphered (written under another DES key "
                 "text?); the store is kept as %s\n", storeName.c_str(), used.c_str());
    return TextUtils::pathByAppendingComponent(folder, used);
}

bool CDatabaseWrapper::upgradeHostConfToDocumentDir() {
    const std::string oldFolder =
        TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kOldHostFolderName);
    if (!FileManager::fileExistsAtPath(oldFolder)) return true;
    const std::string hostConf = CHostObject::hostConfPath();
    FileManager::createDirectory(hostConf);
    auto entries = FileManager::contentsOfDirectory(oldFolder);
    if (!entries) return false;
    bool allMoved = true;
    for (const std::string& name : *entries) {
        if (!FileManager::moveItem(TextUtils::pathByAppendingComponent(oldFolder, name),
                                   TextUtils::pathByAppendingComponent(hostConf, name)))
            allMoved = false;
    }
    if (!allMoved) return false;
    return FileManager::removeItem(oldFolder);
}
