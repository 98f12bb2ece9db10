/*
 * Keeps server, bookmark, task and version rows in one SQLite file. Row operations run through
 * withStore on a connection opened for that call, writes inside a transaction that must commit
 * before success is reported; CDatabaseRows turns records into bound values and back. A second
 * route, accessdb, keeps one connection open so that begin, commit and rollback can span several
 * calls. Start-up goes through initAppVersion, which creates tables and built-in rows, rewrites
 * stored paths, then imports the older store if this release has no version row yet.
 */
#include "core/CDatabaseWrapper.h"
#include "platform/services/ContainerRoot.h"

#include "core/AppDataBase.h"
#include "core/CAppVersion.h"
#include "core/CDatabaseRows.h"
#include "core/CHostObject.h"
#include "core/CPathManager.h"
#include "core/CSqliteDatabase.h"
#include "core/CStoreText.h"
#include "core/CustomDate.h"
#include "core/NSStringExtension.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

using platform::FileManager;
using platform::TextUtils;
using Value = CSqliteDatabase::Value;
using Rows = CDatabaseRows;

namespace {

// ---- tables ----

const char* const kCreateServerTable =
    "CREATE TABLE IF NOT EXISTS \"server_tab\" (\"server_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"server_name\" TEXT, \"server_type\" TEXT, \"host_url\" TEXT, \"default_port\" INTEGER, "
    "\"default_path\" TEXT, \"user_name\" TEXT, \"user_key\" TEXT, \"server_param1\" TEXT, \"server_param2\" TEXT)";
// AUTOINCREMENT ids start at 1 and are not handed out again after a delete, which is why 0 can
// stand for "no row" in the functions below. IF NOT EXISTS leaves a table that is already there
// untouched, so a column added to this text does not reach existing stores.
const char* const kCreateTaskTable =
    "CREATE TABLE IF NOT EXISTS \"task_tab\" (\"task_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"task_mode\" INTEGER, \"task_statu\" INTEGER, \"task_opt\" INTEGER, \"error_code\" INTEGER, "
    "\"error_message\" TEXT, \"server_id\" INTEGER, \"target_name\" TEXT, \"target_path\" TEXT, "
    "\"caches_name\" TEXT, \"caches_path\" TEXT, \"total_size\" TEXT, \"current_size\" TEXT, "
    "\"finish_time\" TEXT, \"task_info1\" TEXT, \"task_info2\" TEXT)";
// Rows add up here, one for a release that prepared the store; initAppVersion looks for its own
// version and build among them.
const char* const kCreateVersionTable =
    "CREATE TABLE IF NOT EXISTS \"version_tab\" (\"version_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"last_version\" TEXT, \"last_build\" TEXT)";

// A table name cannot be bound as a value in SQL, so the name only picks one of three fixed
// statements and never becomes part of the text. Any other name gives null, which both callers
// test before running anything.
const char* createStatementFor(const std::string& table) {
    if (table == "server_tab") return kCreateServerTable;
    if (table == "task_tab") return kCreateTaskTable;
    if (table == "version_tab") return kCreateVersionTable;
    return nullptr;
}

// One creation in a transaction of its own.
bool createTableIn(CSqliteDatabase& db, const std::string& table) {
    // An unknown name is turned away before a transaction is begun.
    const char* sql = createStatementFor(table);
    if (!sql) return false;
    CSqliteDatabase::Transaction transaction(db);
    return transaction.began() && db.execute(sql) && transaction.commit();
}

// One row operation on a connection of its own.
template <class Result, class Operation>
Result withStore(Result failure, Operation operation) {
    // The connection lives until this function returns, so an operation must hand back finished
    // records or values, never a statement or anything else that still refers to the database. The
    // type of the failure argument fixes Result, hence the spelled-out List() and int64_t(0) at
    // the callers.
    auto db = CDatabaseWrapper::openStore();
    if (!db) return failure;
    return operation(*db);
}

// A write in a transaction of its own; true when it reached the file.
bool writeInTransaction(const std::string& sql, const std::vector<Value>& values) {
    return withStore(false, [&](CSqliteDatabase& db) {
        CSqliteDatabase::Transaction transaction(db);
        // The chain stops at the first step that fails, so commit is reached only after the
        // statement ran. The values must stand in the order of the statement's question marks.
        return transaction.began() && db.execute(sql, values) && transaction.commit();
    });
}

// An insert in a transaction of its own; the new row id, 0 on failure.
template <class Insert>
int64_t insertInTransaction(Insert insert) {
    return withStore(int64_t(0), [&](CSqliteDatabase& db) {
        CSqliteDatabase::Transaction transaction(db);
        // The lambda's return type is deduced, so each return has to be an int64_t; a bare 0 would
        // not compile beside the others.
        if (!transaction.began()) return int64_t(0);
        int64_t id = insert(db);
        // An id obtained from the insert counts only once the commit succeeds: id 7 followed by a
        // failed commit is answered as 0, because row 7 is not in the file.
        return id > 0 && transaction.commit() ? id : int64_t(0);
    });
}

// Reduces an item to what a bookmark keeps: id, name and address, with the type forced to
// "Website". The other texts are set to present, empty ones instead of being left absent, since an
// absent text is stored as NULL and "user_name <> ?" is never true for NULL; the bookmark queries
// below would then miss the row.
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

}  // namespace

// The connection of accessdb.
struct CDatabaseWrapper::SharedConnection {
    // The path db was opened for, compared by accessdb with the current one to notice that the
    // container moved.
    std::string path;
    std::unique_ptr<CSqliteDatabase> db;
};

// ---- paths ----

std::string CDatabaseWrapper::pathDatabase() {
    // Worked out anew on each call and not cached, so a changed container folder is followed at
    // once.
    return TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFileName);
}

// With create left false, a missing file is a failure, not a new empty store; of the callers here
// only initAppVersion passes true, so it has to run before the row operations on a fresh
// container.
std::unique_ptr<CSqliteDatabase> CDatabaseWrapper::openStore(bool create) {
    return CSqliteDatabase::open(pathDatabase(), create);
}

// Both directions hand over to the path manager, so this store follows the same rule for stored
// paths as the manager's other users.
std::optional<std::string> CDatabaseWrapper::removeAbsolutePrefixForPath(const std::optional<std::string>& path) {
    return CPathManager::sharedPathManager().removeAbsolutePrefixForPath(path);
}

std::optional<std::string> CDatabaseWrapper::addAbsolutePrefixForPath(const std::optional<std::string>& path) {
    return CPathManager::sharedPathManager().addAbsolutePrefixForPath(path);
}

// ---- server rows ----

int64_t CDatabaseWrapper::insertServerItem(CServerItem& item) {
    return insertInTransaction([&](CSqliteDatabase& db) { return Rows::insertServerIn(db, item); });
}

bool CDatabaseWrapper::updateServerItem(const CServerItem& item) {
    // The row is chosen by the item's serverID, which fills the last question mark of the
    // statement.
    return writeInTransaction(Rows::kUpdateServer, Rows::updateServerValues(item));
}

bool CDatabaseWrapper::removeServerItemWithID(int64_t serverID) {
    // Row ids start at 1, so an item that was never stored, with id 0, is refused without opening
    // the store.
    if (serverID < 1) return false;
    return writeInTransaction("DELETE FROM server_tab WHERE server_id = ?", {serverID});
}

bool CDatabaseWrapper::removeAllServerItem() {
    // Names the three types instead of clearing the table, because bookmarks and built-in service
    // rows share server_tab and must stay.
    return writeInTransaction("DELETE FROM server_tab WHERE server_type = ? OR server_type = ? OR server_type = ?",
                              {std::string("FTP"), std::string("SFTP"), std::string("FTPS")});
}

std::shared_ptr<CServerItem> CDatabaseWrapper::selectServerItemByID(int64_t serverID) {
    return withStore(std::shared_ptr<CServerItem>(),
                     [&](CSqliteDatabase& db) { return Rows::selectServerIn(db, serverID); });
}

std::optional<std::vector<std::shared_ptr<CServerItem>>> CDatabaseWrapper::serverItemList() {
    using List = std::optional<std::vector<std::shared_ptr<CServerItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return Rows::readList<CServerItem>(db,
                                     "SELECT * FROM server_tab WHERE server_type = ? OR server_type = ? OR "
                                     "server_type = ?",
                                     {std::string("FTP"), std::string("SFTP"), std::string("FTPS")},
                                     Rows::serverFromRow);
    });
}

// ---- website bookmarks ----

int64_t CDatabaseWrapper::insertWebsiteItem(CServerItem& item) {
    // The insert sets the new id on this reduced copy, not on the caller's item.
    CServerItem row = websiteRow(item);
    int64_t id = insertInTransaction([&](CSqliteDatabase& db) { return Rows::insertServerIn(db, row); });
    // The caller's item gets its id only after the commit, so a failed insert leaves it as it was.
    if (id > 0) item.setServerID(id);
    return id;
}

bool CDatabaseWrapper::updateWebsiteItem(const CServerItem& item) {
    // Goes through websiteRow as well, so a user name, password or path set on the item is not
    // written, while the id that selects the row is carried over.
    return writeInTransaction(Rows::kUpdateServer, Rows::updateServerValues(websiteRow(item)));
}

bool CDatabaseWrapper::removeWebsiteItemWithID(int64_t serverID) {
    if (serverID < 1) return false;
    // The built-in row has the type "Website" too and is told apart by its user name alone. The
    // comparison is made on the column's stored form, so the bound value has to be the encoded
    // name, not the plain one.
    return writeInTransaction("DELETE FROM server_tab WHERE server_id = ? AND user_name <> ?",
                              {serverID, Rows::builtInUserNameColumn()});
}

bool CDatabaseWrapper::removeAllWebsiteItem() {
    return writeInTransaction("DELETE FROM server_tab WHERE server_type = ? AND user_name <> ?",
                              {std::string("Website"), Rows::builtInUserNameColumn()});
}

std::shared_ptr<CServerItem> CDatabaseWrapper::selectWebsiteItemByID(int64_t serverID) {
    if (serverID < 1) return nullptr;
    return withStore(std::shared_ptr<CServerItem>(), [&](CSqliteDatabase& db) -> std::shared_ptr<CServerItem> {
        auto items = Rows::readList<CServerItem>(
            db, "SELECT * FROM server_tab WHERE server_id = ? AND server_type = ? AND user_name <> ?",
            {serverID, std::string("Website"), Rows::builtInUserNameColumn()}, Rows::websiteFromRow);
        // A failed read and a missing row both end as null here; server_id is the primary key, so
        // there is at most one record to take.
        if (!items || items->empty()) return nullptr;
        return items->front();
    });
}

std::optional<std::vector<std::shared_ptr<CServerItem>>> CDatabaseWrapper::websiteItemList() {
    using List = std::optional<std::vector<std::shared_ptr<CServerItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return Rows::readList<CServerItem>(db, "SELECT * FROM server_tab WHERE server_type = ? AND user_name <> ?",
                                     {std::string("Website"), Rows::builtInUserNameColumn()}, Rows::websiteFromRow);
    });
}

// ---- built-in rows ----

int64_t CDatabaseWrapper::dropboxServerID() {
    // SQLite compares text by case, so the type must be spelled just as initAppVersion inserts it:
    // "DropBox", not "Dropbox".
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return Rows::builtInServerIDIn(db, "DropBox"); });
}

int64_t CDatabaseWrapper::downloadHelperServerID() {
    // Bookmarks have this type as well; the lookup is limited to built-in rows, so a bookmark's id
    // is not returned.
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return Rows::builtInServerIDIn(db, "Website"); });
}

int64_t CDatabaseWrapper::googleDriveServerID() {
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return Rows::builtInServerIDIn(db, "GoogleDrive"); });
}

int64_t CDatabaseWrapper::boxServerID() {
    return withStore(int64_t(0), [](CSqliteDatabase& db) { return Rows::builtInServerIDIn(db, "Box.net"); });
}

// ---- task rows ----

int64_t CDatabaseWrapper::insertTaskItem(CTaskItem& item) {
    return insertInTransaction([&](CSqliteDatabase& db) { return Rows::insertTaskIn(db, item); });
}

bool CDatabaseWrapper::updateTaskItem(const CTaskItem& item) {
    // The true asks for the values of an update, whose statement ends in a task_id that the insert
    // does not have.
    return writeInTransaction(Rows::kUpdateTask, Rows::taskValues(item, true));
}

bool CDatabaseWrapper::removeTaskItemWithID(int64_t taskID) {
    if (taskID < 1) return false;
    return writeInTransaction("DELETE FROM task_tab WHERE task_id = ?", {taskID});
}

bool CDatabaseWrapper::clearupDownloadHistoryTaskItem() {
    // Queued and finished transfers share one table; the status marks a row as history and the
    // mode gives its direction, so unfinished downloads stay.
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
        // Passing false lets the rows become the item class of their service; historyList passes
        // true, since its records are only shown as plain tasks.
        auto items = Rows::readTasks(db, "SELECT * FROM task_tab WHERE task_id = ?", {taskID}, false);
        if (!items || items->empty()) return nullptr;
        return items->front();
    });
}

std::optional<std::vector<std::shared_ptr<CTaskItem>>> CDatabaseWrapper::taskItemList() {
    using List = std::optional<std::vector<std::shared_ptr<CTaskItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        // Complements historyList: a row whose status is set falls into exactly one of the two
        // lists.
        return Rows::readTasks(db, "SELECT * FROM task_tab WHERE task_statu <> ?", {int64_t(CTaskItem::kStatuHistory)},
                         false);
    });
}

std::optional<std::vector<std::shared_ptr<CTaskItem>>> CDatabaseWrapper::historyList() {
    using List = std::optional<std::vector<std::shared_ptr<CTaskItem>>>;
    return withStore(List(), [](CSqliteDatabase& db) {
        return Rows::readTasks(db, "SELECT * FROM task_tab WHERE task_statu = ?", {int64_t(CTaskItem::kStatuHistory)}, true);
    });
}

// Reads the whole table into memory first, then writes the rows back one by one. A path that is
// already relative comes through unchanged, so the method can be run again after it stopped
// halfway.
bool CDatabaseWrapper::taskTableSwitchToRelativePath() {
    return withStore(false, [](CSqliteDatabase& db) {
        struct Row {
            int64_t id;
            std::optional<std::string> targetPath, cachesPath, source;
        };
        // Filled completely before the first update, so that the table is not changed under a
        // SELECT still walking it; the statement ends with the inner block.
        std::vector<Row> rows;
        {
            auto statement = db.prepare("SELECT task_id, task_mode, target_path, caches_path, task_info1 FROM task_tab");
            if (!statement) return false;
            while (statement->step()) {
                Row row{statement->integer("task_id"), Rows::decodeText(statement->text("target_path")),
                        Rows::decodeText(statement->text("caches_path")), Rows::decodeText(statement->text("task_info1"))};
                const std::string source = row.source.value_or("");
                // task_info1 holds the source's full path, folder and name together. "/a/b/c.txt"
                // is split into "/a/b" and "c.txt", so that the path rule can be applied to the
                // folder and the name joined on again.
                std::optional<std::string> folder = TextUtils::deletingLastPathComponent(source);
                const std::string name = TextUtils::lastPathComponent(source);
                const int64_t mode = statement->integer("task_mode");
                // For a download the local side is the target and the cache file, so those two are
                // cut and the remote source folder is kept as it is.
                if (mode == int64_t(CTaskItem::kModeDownload)) {
                    row.targetPath = removeAbsolutePrefixForPath(row.targetPath);
                    row.cachesPath = removeAbsolutePrefixForPath(row.cachesPath);
                } else if (mode == int64_t(CTaskItem::kModeUpload)) {
                    // For an upload the local side is the source, so only its folder is made
                    // relative; the target path is remote and must not be touched.
                    folder = removeAbsolutePrefixForPath(folder);
                }
                row.source = TextUtils::pathByAppendingComponent(folder.value_or(""), name);
                rows.push_back(std::move(row));
            }
            // A loop that ended on a read error looks like one that ran out of rows. Stopping here
            // keeps a partly read table from being reported as fully rewritten.
            if (statement->failed()) return false;
        }
        // A row that fails does not stop the others: "written" stands last in the chain, so the
        // update is tried for the next row even when it is already false. One failure among five
        // rows still leaves four rewritten and answers false.
        bool written = true;
        for (const Row& row : rows) {
            CSqliteDatabase::Transaction transaction(db);
            written = transaction.began() &&
                      db.execute("UPDATE task_tab SET target_path = ?, caches_path = ?, task_info1 = ? WHERE task_id = ?",
                                 {Rows::encodeText(row.targetPath), Rows::encodeText(row.cachesPath),
                                  Rows::encodeText(row.source), row.id}) &&
                      transaction.commit() && written;
        }
        return written;
    });
}

// ---- the owner's connection ----

CSqliteDatabase* CDatabaseWrapper::accessdb() {
    // The owner holds the connection and callers only borrow the pointer. It should be fetched
    // again for each use, since a reopen replaces the object and ends the old one.
    SharedConnection& connection = *platform::InstanceOwner::shared<SharedConnection>();
    const std::string path = pathDatabase();
    // After a failed open db is null, so the next call tries again instead of remembering the
    // failure.
    if (!connection.db || connection.path != path) {
        connection.db = CSqliteDatabase::open(path, true);
        connection.path = path;
    }
    return connection.db.get();
}

bool CDatabaseWrapper::beginTransaction() {
    // This transaction belongs to the kept connection only. The row operations above open
    // connections of their own, so they take no part in it, and their writes can be held off by
    // its lock while it is open.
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
    // An answer that could not be obtained counts as "not there"; a createTable that follows does
    // no harm, since its statement has IF NOT EXISTS.
    return db && db->tableExists(table).value_or(false);
}

bool CDatabaseWrapper::createTable(const std::string& table) {
    CSqliteDatabase* db = accessdb();
    const char* sql = createStatementFor(table);
    // Opens no transaction, unlike createTableIn, because executeSQL calls it inside one and
    // SQLite does not nest BEGIN.
    return db && sql && db->execute(sql);
}

bool CDatabaseWrapper::executeSQL(StatementText statement) {
    CSqliteDatabase* db = accessdb();
    if (!db || !db->beginTransaction()) return false;
    // checkTable and createTable fetch the same kept connection, so a table made here belongs to
    // this transaction and goes away again with the rollback if the statement or the commit fails.
    bool done = (checkTable("task_tab") || createTable("task_tab")) && db->execute(statement.c_str()) && db->commit();
    if (!done) db->rollback();
    return done;
}

// ---- start-up ----

namespace {

// Reads the digits at the start and ignores what follows: "2121" gives 2121, "21 x" gives 21, and
// "abc" or an absent text gives 0.
int64_t leadingInteger(const std::optional<std::string>& text) {
    if (!text) return 0;
    return std::strtoll(text->c_str(), nullptr, 10);
}

// A row without a date stays without one; no other date is put in its place.
std::optional<platform::Date> rowDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return CustomDate::dateFromStringDateFormat(*text, CustomDate::kRowPattern);
}

// Translates the older store's type names to those used in server_tab; "Dropbox" becomes
// "DropBox", with a capital B. Any other text, or none, gives no type.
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

// Works in three stages: load four lists, write them with the version row in one transaction, then
// put the old file away. The order matters, since the old file is the only copy of the data until
// the commit.
bool CDatabaseWrapper::importOldData() {
    // Taken before loading and compared afterwards, so only failures counted during this import
    // decide what becomes of the old file.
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
    // One unreadable list stops the import before anything is written; an empty list is a valid
    // result and passes.
    if (!servers || !bookmarks || !downloads || !uploads) return false;

    auto db = openStore();
    if (!db) return false;
    // Leaving through any return before the commit gives up the rows inserted so far, so the
    // import arrives whole or not at all.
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
        if (Rows::insertServerIn(*db, item) <= 0) return false;
    }
    for (const WebsiteBookMark& bookmark : *bookmarks) {
        CServerItem item;
        item.setServerName(bookmark.markName);
        item.setHostURL(bookmark.markLocation);
        item.setServerType(std::string("Website"));
        item.setDefaultPath(std::string());
        item.setUserName(std::string());
        item.setPassWord(std::string());
        if (Rows::insertServerIn(*db, item) <= 0) return false;
    }
    // In a finished download the local file is the target, so the old path goes into the target
    // fields. The size is set on both the task and its file item.
    for (const HistoryData& history : *downloads) {
        CTaskItem item;
        item.setTaskStatu(CTaskItem::kStatuHistory);
        item.setTaskMode(CTaskItem::kModeDownload);
        item.setTargetName(history.fileName);
        item.setTargetPathWithName(history.localPath);
        item.setTotalSize(history.loadFileSize());
        item.fileItem()->setFileSize(history.loadFileSize());
        item.setFinishTime(rowDate(history.finishDate));
        if (Rows::insertTaskIn(*db, item) <= 0) return false;
    }
    // In a finished upload the local file is the source, so name and path go to the file item and
    // the target fields are left unset.
    for (const HistoryData& history : *uploads) {
        CTaskItem item;
        item.setTaskStatu(CTaskItem::kStatuHistory);
        item.setTaskMode(CTaskItem::kModeUpload);
        item.setTotalSize(history.loadFileSize());
        item.fileItem()->setFileName(history.fileName);
        item.fileItem()->setPathWithName(history.localPath);
        item.fileItem()->setFileSize(history.loadFileSize());
        item.setFinishTime(rowDate(history.finishDate));
        if (Rows::insertTaskIn(*db, item) <= 0) return false;
    }
    // The version row goes in with the rows: it is what keeps a later start
    // from importing them a second time.
    if (!insertVersionRow(*db) || !transaction.commit()) return false;
    // The rows are committed by now, so the answer from here on tells only whether the old file
    // was put away. A file with secrets that did not decipher is kept, because deleting it would
    // lose them for good.
    if (CStoreText::decipherFailureCount() != failuresBefore)
        return keepStoreFileAside(AppDataBase::pathDatabase(), AppDataBase::kFileName).has_value();
    return platform::ContainerRoot::removeItem(AppDataBase::pathDatabase());
}

// The steps depend on their order: tables before the rows in them, the path rewrite before the
// import, and the version row last, as the mark that this release has finished preparing the
// store.
bool CDatabaseWrapper::initAppVersion() {
    auto db = openStore(true);
    if (!db) return false;

    // Read before anything is created, as each flag decides whether its table is made below.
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

    // The creating call stands before "&& prepared", so later steps are still tried after an
    // earlier one failed, and the result stays false once it has become false.
    bool prepared = true;
    if (!hasVersion) prepared = createTableIn(*db, "version_tab") && prepared;
    if (!hasServer) {
        prepared = createTableIn(*db, "server_tab") && prepared;
        prepared = Rows::insertBuiltInRow(*db, "DropBox", "/", "DropBox") && prepared;
        prepared = Rows::insertBuiltInRow(*db, "Website", "/", "https://quillmere.example/") && prepared;
    }
    // Looked up row by row and not tied to hasServer, so a server_tab that already exists but
    // lacks this row gets it too. The lookup needs the table, hence its place after the block
    // above.
    if (Rows::builtInServerIDIn(*db, "GoogleDrive") <= 0)
        prepared = Rows::insertBuiltInRow(*db, "GoogleDrive", "root", "GoogleDrive") && prepared;
    if (Rows::builtInServerIDIn(*db, "Box.net") <= 0)
        prepared = Rows::insertBuiltInRow(*db, "Box.net", "root", "Box.net") && prepared;
    if (!hasTask) prepared = createTableIn(*db, "task_tab") && prepared;
    if (!prepared) return false;

    // Rows written by releases that stored absolute paths are rewritten
    // before anything is imported; the rule leaves relative paths as they
    // are, so no path is cut twice.
    auto& defaults = platform::UserDefaults::standard();
    // The key is set only after a complete rewrite; otherwise the start goes on and the next one
    // tries again.
    if (!defaults.boolForKey(kSwitchToRelativePathKey) && taskTableSwitchToRelativePath()) {
        defaults.setBool(kSwitchToRelativePathKey, true);
        defaults.synchronize();
    }

    bool preparedByThisRelease = false;
    {
        // Version and build must both match, so a new build of the same version counts as not yet
        // prepared. The statement ends with this block, before the writes below, where an open
        // read could block a commit made on another connection.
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
            // With nothing to import, the version row is written alone and marks the store as
            // prepared.
            CSqliteDatabase::Transaction transaction(*db);
            if (!transaction.began() || !insertVersionRow(*db) || !transaction.commit()) return false;
        }
    } else if (hasOldStore) {
        // Imported by an earlier start (the version row was written with
        // its rows); only its removal failed then.
        platform::ContainerRoot::removeItem(AppDataBase::pathDatabase());
    }
    return true;
}

// Works by an open folder descriptor: the mode change and the move both name the file relative to
// folderFd, so they act in the same folder even if the path to it changes in between.
std::optional<std::string> CDatabaseWrapper::keepStoreFileAside(const std::string& path, const std::string& storeName) {
    const std::string folder = TextUtils::deletingLastPathComponent(path);
    // The store's folder reached from the container's root, no link
    // followed; the file itself is worked through that folder.
    std::string name;
    const platform::UniqueFd folderFd = platform::ContainerRoot::openParent(path, &name);
    // The descriptor is opened only to change the mode. O_NOFOLLOW refuses a link in the file's
    // place and O_NONBLOCK keeps the open from waiting on a pipe; if the open fails, the move is
    // tried all the same.
    if (folderFd) {
        // Owner-only before the move, so that the kept file is never readable by others.
        const platform::UniqueFd file(
            ::openat(folderFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file) ::fchmod(file.get(), 0600);
    }
    std::string used;
    // Source and destination folder are the same, so this is a rename in place. The name actually
    // taken comes back in "used", which differs from "<storeName>.kept" when that one exists.
    if (!folderFd || !FileManager::moveItemToFreeNameAt(folderFd.get(), name, folderFd.get(), storeName + ".kept",
                                                       FileManager::kBlankNumbering, &used)) {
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
    // No old folder means nothing is left to move, which counts as success and makes repeated
    // starts cheap.
    if (!FileManager::fileExistsAtPath(oldFolder)) return true;
    const std::string hostConf = CHostObject::hostConfPath();
    FileManager::createDirectory(hostConf);
    auto entries = FileManager::contentsOfDirectory(oldFolder);
    if (!entries) return false;
    bool allMoved = true;
    // A file that cannot be moved does not hold back the rest; it only keeps the folder from being
    // removed, so the next start finds just what was left behind.
    for (const std::string& name : *entries) {
        if (!platform::ContainerRoot::moveItem(TextUtils::pathByAppendingComponent(oldFolder, name),
                                               TextUtils::pathByAppendingComponent(hostConf, name)))
            allMoved = false;
    }
    if (!allMoved) return false;
    return platform::ContainerRoot::removeItem(oldFolder);
}
