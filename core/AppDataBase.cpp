/*
 * Keeps servers, website bookmarks, transfer history, transfer progress and a version mark in one
 * SQLite file in the caches folder. A single shared connection is held along with the identity of
 * its file and is opened again when another file stands at the path. Readers take a connection
 * from their caller and return an empty list for a missing table but nothing for a failed read;
 * writers fetch the connection themselves and work in a transaction that also makes the table.
 * Names and paths are stored as Base64, the server password is enciphered, and the version mark
 * tells loadAppData whether to decode the server columns.
 */
#include "core/AppDataBase.h"

#include "core/CSqliteDatabase.h"
#include "core/CStoreText.h"
#include "core/DES_Crypt.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <mutex>

using platform::TextUtils;

namespace {

bool isUTF8Text(const std::vector<uint8_t>& bytes) {
    return TextUtils::isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Runs a reader's query when its table exists: absent when the catalogue or
// the query cannot be read, an empty list without the table.
template <class Row, class Fill>
std::optional<std::vector<Row>> readRows(CSqliteDatabase& db, const std::string& table, const std::string& sql,
                                         const std::vector<CSqliteDatabase::Value>& values, Fill fill) {
    // The answer has three states. An unreadable catalogue must not pass for a missing table, or a
    // failed read would look like an empty store.
    auto exists = db.tableExists(table);
    if (!exists) return std::nullopt;
    std::vector<Row> rows;
    if (!*exists) return rows;
    auto statement = db.prepare(sql, values);
    if (!statement) return std::nullopt;
    while (statement->step()) rows.push_back(fill(*statement));
    // The loop ends both after the last row and on an error, so this test tells a complete list
    // from one cut short; the rows read so far are then dropped.
    if (statement->failed()) return std::nullopt;
    return rows;
}

}  // namespace

std::string AppDataBase::pathDatabase() {
    return TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFileName);
}

// The store's one connection, with the file it was opened on.
struct AppDataBase::HeldConnection {
    // Guards the fields below while connectionTo compares and replaces them.
    std::mutex mutex;
    std::string path;
    // Device and inode together identify a file, so a store deleted and made again at the same
    // path is told apart from the one held open.
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<CSqliteDatabase> db;
};

namespace {

AppDataBase::HeldConnection& heldConnection() { return *platform::InstanceOwner::shared<AppDataBase::HeldConnection>(); }

// The held connection to the store at the path, opened again when the file
// there is not the one it holds; the store is made when `create` is set.
CSqliteDatabase* connectionTo(const std::string& path, bool create) {
    AppDataBase::HeldConnection& held = heldConnection();
    std::lock_guard lock(held.mutex);
    struct stat file {};
    bool present = ::stat(path.c_str(), &file) == 0;
    // An open SQLite connection goes on using its file even after that file was removed or
    // replaced at the path. Without this comparison, writes could go into a file that no longer
    // has a name.
    if (held.db && present && held.path == path && held.device == file.st_dev && held.inode == file.st_ino)
        return held.db.get();
    // Destroys the old connection, and with it the validity of pointers returned earlier. Fetch
    // the connection for each operation instead of storing it.
    held.db.reset();
    if (!present && !create) return nullptr;
    auto db = CSqliteDatabase::open(path, create);
    // Looks at the file again after opening, because a store made just now had no device or inode
    // at the first look. If this fails, the new connection closes with its local owner and nothing
    // is held.
    if (!db || ::stat(path.c_str(), &file) != 0) return nullptr;
    held.db = std::move(db);
    held.path = path;
    held.device = file.st_dev;
    held.inode = file.st_ino;
    return held.db.get();
}

}  // namespace

// Does not make a store: the result is null while the file is missing, so mere reading leaves no
// empty database behind.
CSqliteDatabase* AppDataBase::accessdb() { return connectionTo(pathDatabase(), false); }

// This call, commit and rollback each look the connection up anew. They act on the same
// transaction only as long as the file at the path stays the same.
bool AppDataBase::beginTransaction() {
    CSqliteDatabase* db = accessdb();
    return db && db->beginTransaction();
}

bool AppDataBase::commit() {
    CSqliteDatabase* db = accessdb();
    return db && db->commit();
}

bool AppDataBase::rollback() {
    CSqliteDatabase* db = accessdb();
    return db && db->rollback();
}

bool AppDataBase::checkTable(const std::string& table) {
    CSqliteDatabase* db = accessdb();
    // A missing store and an unreadable catalogue also give false, so false alone does not prove
    // that the table is missing.
    return db && db->tableExists(table).value_or(false);
}

namespace {

// The creation statement of one of the store's tables; none for any other
// name, so no text from outside ever becomes a statement.
const char* createStatementOf(const std::string& table) {
    // Apart from the integer key, the columns of all these tables are TEXT NOT NULL, which is why
    // the writers turn absent fields into empty text. AUTOINCREMENT keeps the id of a deleted row
    // from being given out again while the table exists. A statement runs only when its table is
    // missing, so a column added here does not reach stores that already have the table.
    if (table == "APPDATA")
        return "CREATE TABLE \"APPDATA\" (\"SERVERID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
               "\"SERVERNAME\" TEXT NOT NULL, \"SERVERPATH\" TEXT NOT NULL, \"SERVERPORT\" TEXT NOT NULL, "
               "\"SERVERTYPE\" TEXT NOT NULL, \"USERNAME\" TEXT NOT NULL, \"PASSWORD\" TEXT NOT NULL, "
               "\"SERVERURL\" TEXT NOT NULL)";
    if (table == "WEBSITE")
        return "CREATE TABLE \"WEBSITE\" (\"MARKID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
               "\"MARKNAME\" TEXT NOT NULL, \"MARKLOCATION\" TEXT NOT NULL)";
    if (table == "HISTORYDATA")
        return "CREATE TABLE \"HISTORYDATA\" (\"HISTORYID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
               "\"FILENAME\" TEXT NOT NULL, \"FILETYPE\" TEXT NOT NULL, \"LOCALPATH\" TEXT NOT NULL, "
               "\"UPORDOWN\" TEXT NOT NULL, \"FILESIZE\" TEXT NOT NULL, \"FINISHDATE\" TEXT NOT NULL)";
    if (table == "PROGRESSDATA")
        return "CREATE TABLE \"PROGRESSDATA\" (\"PROGRESSID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
               "\"FILENAME\" TEXT NOT NULL, \"FILETYPE\" TEXT NOT NULL, \"LOCALPATH\" TEXT NOT NULL, "
               "\"UPORDOWN\" TEXT NOT NULL, \"FILESIZE\" TEXT NOT NULL, \"SHARESERVER\" TEXT NOT NULL, "
               "\"ISUPLOADERROR\" TEXT NOT NULL, \"ISDOWNLOADERROR\" TEXT NOT NULL, \"PROGRESS\" TEXT NOT NULL, "
               "\"REMOTEPATH\" TEXT NOT NULL, \"SERVERID\" TEXT NOT NULL, \"LASTOFFSET\" TEXT NOT NULL, "
               "\"TOTALBYTES\" TEXT NOT NULL, \"CURRENTPOSITION\" TEXT NOT NULL, \"TASKPOSITION\" TEXT NOT NULL, "
               "\"TASKFLAG\" TEXT NOT NULL, \"CACHESNAME\" TEXT NOT NULL, \"CACHESPATH\" TEXT NOT NULL)";
    if (table == "VERSIONDATA")
        return "CREATE TABLE \"VERSIONDATA\" (\"VERSIONID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
               "\"VERSION\" TEXT NOT NULL)";
    return nullptr;
}

// A writer's run: on the store (made when missing), in one transaction,
// with its table made sure of; rolled back unless every step succeeded.
bool writeInTable(const char* table, const std::function<bool(CSqliteDatabase&)>& body) {
    CSqliteDatabase* db = connectionTo(AppDataBase::pathDatabase(), true);
    if (!db) return false;
    // Lives until the function returns, so leaving before the commit also undoes a table created
    // just below, as SQLite treats table creation as part of the transaction.
    CSqliteDatabase::Transaction transaction(*db);
    if (!transaction.began()) return false;
    auto exists = db->tableExists(table);
    // The table must be one that createStatementOf knows; for any other name it returns null, and
    // there would be no statement to execute.
    if (!exists || (!*exists && !db->execute(createStatementOf(table)))) return false;
    // The commit is tried only after the body returned true, and a failed commit makes the whole
    // write report false.
    return body(*db) && transaction.commit();
}

// A text column of the Base64 form; a text the record lacks is empty.
std::string base64Column(const std::optional<std::string>& text) { return CStoreText::oneLineBase64(text.value_or("")); }
// An absent field becomes empty text and is read back as such, so the two can no longer be told
// apart after saving.
std::string plainColumn(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

// Needs an existing store and one of the known names. The statements have no IF NOT EXISTS, so the
// call fails when the table is already there.
bool AppDataBase::createTable(const std::string& table) {
    CSqliteDatabase* db = accessdb();
    const char* sql = createStatementOf(table);
    return db && sql && db->execute(sql);
}

std::string AppDataBase::base64EncodedStringFrom(const std::string& bytes) { return CStoreText::oneLineBase64(bytes); }

std::optional<std::string> AppDataBase::dataWithBase64EncodedString(const std::optional<std::string>& text) {
    auto bytes = DES_Crypt::dataWithBase64EncodedString(text);
    if (!bytes) return std::nullopt;
    // The string serves as a holder of bytes here: unlike decodeText, nothing checks that they are
    // valid UTF-8.
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> AppDataBase::decodeText(const std::optional<std::string>& column) {
    if (!column) return std::nullopt;
    auto bytes = DES_Crypt::dataWithBase64EncodedString(column);
    // Bad Base64 and bytes that are not UTF-8 both give an absent value, so a caller sees a
    // missing field rather than garbled text.
    if (!bytes || !isUTF8Text(*bytes)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> AppDataBase::decodePassword(const std::optional<std::string>& column) {
    if (!column) return std::nullopt;
    // Undoes the stored form from the outside in, Base64 first and then the cipher. saveAppData
    // binds the result of encipherSecret unchanged, so that result has to be Base64 text already.
    auto cipher = DES_Crypt::dataWithBase64EncodedString(column);
    if (!cipher) return std::nullopt;
    return CStoreText::decipherSecret(*cipher);
}

bool AppDataBase::isEncodedVersion(const std::vector<VersionData>& versions) {
    // Only the first row counts. Without a row or a version text the store is taken as not
    // encoded.
    if (versions.empty() || !versions.front().version) return false;
    // The mark is a single-precision number compared in double precision,
    // so "1.1" itself counts as 1.1 or later.
    float mark = std::strtof(versions.front().version->c_str(), nullptr);
    // As a float, "1.1" becomes about 1.10000002, which is not below the double 1.1, so it passes.
    // "1.0" does not, nor does text that is no number, which strtof turns into 0.
    return !(static_cast<double>(mark) < 1.1);
}

std::optional<std::vector<VersionData>> AppDataBase::loadVersionData(CSqliteDatabase& db) {
    // The version is kept as plain text, since it must be readable before it is known whether the
    // server columns are encoded.
    return readRows<VersionData>(db, "VERSIONDATA", "select VERSIONID, VERSION from VERSIONDATA", {},
                                 [](const CSqliteStatement& row) {
                                     return VersionData{row.text("VERSIONID"), row.text("VERSION")};
                                 });
}

namespace {

// Shared by both server loads. One of them appends a where clause, so the text has to end right
// after the table name.
const char* const kSelectServers =
    "select SERVERID, SERVERNAME, SERVERPATH, SERVERPORT, SERVERTYPE, USERNAME, PASSWORD ,SERVERURL from APPDATA";

std::optional<std::vector<ServerData>> readServers(CSqliteDatabase& db, const std::string& sql,
                                                   const std::vector<CSqliteDatabase::Value>& values, bool encoded) {
    // Picks the reading for the text columns: decoded for an encoded store, otherwise exactly as
    // they stand.
    auto field = [encoded](const CSqliteStatement& row, const char* column) {
        return encoded ? AppDataBase::decodeText(row.text(column)) : row.text(column);
    };
    return readRows<ServerData>(db, "APPDATA", sql, values, [&](const CSqliteStatement& row) {
        ServerData server;
        // The id is the table's integer key and is never encoded, so it bypasses field; the
        // password has its own decoding below.
        server.serverId = row.text("SERVERID");
        server.serverName = field(row, "SERVERNAME");
        server.serverPath = field(row, "SERVERPATH");
        server.serverport = field(row, "SERVERPORT");
        server.serverType = field(row, "SERVERTYPE");
        server.userName = field(row, "USERNAME");
        server.password = encoded ? AppDataBase::decodePassword(row.text("PASSWORD")) : row.text("PASSWORD");
        server.serverURL = field(row, "SERVERURL");
        return server;
    });
}

// Whether the table holds a row of the id; false without the table.
bool rowExists(CSqliteDatabase& db, const std::string& table, const std::string& idColumn,
               const std::optional<std::string>& id) {
    // A query on a missing table could not be prepared, so the table is looked for first. A failed
    // lookup or query also counts as no row, and the save functions then go on to insert.
    if (!db.tableExists(table).value_or(false)) return false;
    // SQL cannot bind table or column names, so these are joined into the text; the callers here
    // pass fixed names. The id is bound as text, and SQLite converts it for the integer key, so
    // "7" finds row 7.
    auto statement = db.prepare("select count(*) as n from " + table + " where " + idColumn + " = ?",
                                {CSqliteStatement::textValue(id)});
    return statement && statement->step() && statement->integer("n") > 0;
}

}  // namespace

std::optional<std::vector<ServerData>> AppDataBase::loadAppData(CSqliteDatabase& db) {
    auto tableExists = db.tableExists("APPDATA");
    if (!tableExists) return std::nullopt;
    if (!*tableExists) return std::vector<ServerData>{};
    // The version is read before the servers because it decides how their columns are understood.
    // If it cannot be read the whole load fails, as a wrong choice would return Base64 text as
    // names or try to decode clear text. A missing version table is no failure and means clear
    // text.
    auto versions = loadVersionData(db);
    if (!versions) return std::nullopt;
    return readServers(db, kSelectServers, {}, isEncodedVersion(*versions));
}

std::optional<std::vector<ServerData>> AppDataBase::loadAppData(CSqliteDatabase& db, const std::string& serverId) {
    // Takes the columns as encoded without asking for the version mark, which fits the rows
    // saveAppData writes. An unknown id gives an empty list, not an absent one.
    return readServers(db, std::string(kSelectServers) + " where SERVERID = ?", {serverId}, true);
}

std::optional<std::vector<ProgressData>> AppDataBase::loadProgressData(CSqliteDatabase& db,
                                                                       const std::string& direction) {
    return readRows<ProgressData>(
        db, "PROGRESSDATA",
        "select PROGRESSID, FILENAME, FILETYPE, LOCALPATH, FILESIZE, SHARESERVER, ISUPLOADERROR, ISDOWNLOADERROR, "
        "PROGRESS, REMOTEPATH, SERVERID, LASTOFFSET, TOTALBYTES, CURRENTPOSITION, TASKPOSITION, TASKFLAG, "
        "CACHESNAME, CACHESPATH from PROGRESSDATA where UPORDOWN = ?",
        {direction}, [](const CSqliteStatement& row) {
            // Only the file name and the local and remote paths are decoded, matching what
            // saveProgressData encodes; the caches name and path are plain. Encoding a further
            // column means changing both functions together. The direction is not selected, so
            // upOrdown is not filled in here.
            ProgressData progress;
            progress.progessId = row.text("PROGRESSID");
            progress.fileName = decodeText(row.text("FILENAME"));
            progress.fileType = row.text("FILETYPE");
            progress.localPath = decodeText(row.text("LOCALPATH"));
            progress.fileSize = row.text("FILESIZE");
            progress.shareServer = row.text("SHARESERVER");
            progress.isUploadError = row.text("ISUPLOADERROR");
            progress.isDownloadError = row.text("ISDOWNLOADERROR");
            progress.progress = row.text("PROGRESS");
            progress.remotePath = decodeText(row.text("REMOTEPATH"));
            progress.serverId = row.text("SERVERID");
            progress.lastOffset = row.text("LASTOFFSET");
            progress.totalBytes = row.text("TOTALBYTES");
            progress.currentPosition = row.text("CURRENTPOSITION");
            progress.taskPosition = row.text("TASKPOSITION");
            progress.taskFlag = row.text("TASKFLAG");
            progress.cachesName = row.text("CACHESNAME");
            progress.cachesPath = row.text("CACHESPATH");
            return progress;
        });
}

bool AppDataBase::isAppExist(CSqliteDatabase& db, const ServerData& server) {
    return rowExists(db, "APPDATA", "SERVERID", server.serverId);
}

bool AppDataBase::isExsitWebsiteBookMark(CSqliteDatabase& db, const WebsiteBookMark& bookmark) {
    return rowExists(db, "WEBSITE", "MARKID", bookmark.markId);
}

bool AppDataBase::isProgressExist(CSqliteDatabase& db, const ProgressData& progress) {
    return rowExists(db, "PROGRESSDATA", "PROGRESSID", progress.progessId);
}

bool AppDataBase::isVersionExist(CSqliteDatabase& db, const VersionData& version) {
    return rowExists(db, "VERSIONDATA", "VERSIONID", version.versionId);
}

std::optional<std::vector<WebsiteBookMark>> AppDataBase::readWebsiteBookMark(CSqliteDatabase& db) {
    return readRows<WebsiteBookMark>(db, "WEBSITE", "select MARKID, MARKNAME, MARKLOCATION from WEBSITE", {},
                                     [](const CSqliteStatement& row) {
                                         // A name or location that cannot be decoded comes back
                                         // absent, but the row is still returned with its id, so
                                         // the bookmark can still be updated or deleted.
                                         return WebsiteBookMark{row.text("MARKID"), decodeText(row.text("MARKNAME")),
                                                                decodeText(row.text("MARKLOCATION"))};
                                     });
}

std::optional<std::vector<HistoryData>> AppDataBase::loadHistoryData(CSqliteDatabase& db,
                                                                     const std::string& direction) {
    // The direction is compared with the stored text, upper and lower case counting as different,
    // so it must be spelled as saveHistoryData received it in upOrdown. That field is not filled
    // in by this query.
    return readRows<HistoryData>(
        db, "HISTORYDATA",
        "select HISTORYID, FILENAME, FILETYPE, LOCALPATH, FILESIZE, FINISHDATE from HISTORYDATA where UPORDOWN = ?",
        {direction}, [](const CSqliteStatement& row) {
            HistoryData history;
            history.historyId = row.text("HISTORYID");
            history.fileName = decodeText(row.text("FILENAME"));
            history.fileType = row.text("FILETYPE");
            history.localPath = decodeText(row.text("LOCALPATH"));
            history.fileSize = row.text("FILESIZE");
            history.finishDate = row.text("FINISHDATE");
            return history;
        });
}

// ---- writers ----

bool AppDataBase::saveAppData(const ServerData& server) {
    // The password is never written in clear: without the cipher nothing is written.
    auto password = CStoreText::encipherSecret(server.password.value_or(""));
    if (!password) return false;
    // The columns are written encoded, but the version mark is not touched. Unless a mark of 1.1
    // or later is stored through saveVersionData, loadAppData returns the Base64 text as it
    // stands.
    return writeInTable("APPDATA", [&](CSqliteDatabase& db) {
        // The seven values follow the column order of both statements below; the update needs just
        // the id added at the end for its WHERE.
        std::vector<CSqliteDatabase::Value> values{
            base64Column(server.serverName), base64Column(server.serverPath), base64Column(server.serverport),
            base64Column(server.serverType), base64Column(server.userName),   *password,
            base64Column(server.serverURL)};
        if (isAppExist(db, server)) {
            // Made in place: a moved-in temporary drew a false uninitialised-use warning.
            values.emplace_back(plainColumn(server.serverId));
            return db.execute("UPDATE APPDATA SET SERVERNAME = ?, SERVERPATH = ?, SERVERPORT = ?, SERVERTYPE = ?, "
                              "USERNAME = ?, PASSWORD = ?, SERVERURL = ? WHERE SERVERID = ?",
                              values);
        }
        // The record's own id is not inserted: SQLite assigns a new one, and the caller learns it
        // only by loading the servers again.
        return db.execute("INSERT INTO APPDATA (SERVERNAME, SERVERPATH, SERVERPORT, SERVERTYPE, USERNAME, PASSWORD, "
                          "SERVERURL) VALUES (?, ?, ?, ?, ?, ?, ?)",
                          values);
    });
}

bool AppDataBase::DeleteAppData(const ServerData& server) {
    // As a write, this makes the store and the table when they are missing. A DELETE that matches
    // no row is no error in SQLite, so an unknown id does not make the call fail.
    return writeInTable("APPDATA", [&](CSqliteDatabase& db) {
        return db.execute("DELETE FROM APPDATA WHERE SERVERID = ?", {plainColumn(server.serverId)});
    });
}

bool AppDataBase::saveWebsiteBookMark(const WebsiteBookMark& bookmark) {
    return writeInTable("WEBSITE", [&](CSqliteDatabase& db) {
        const std::string name = base64Column(bookmark.markName);
        const std::string location = base64Column(bookmark.markLocation);
        // The look-up and the write that depends on it run in the same transaction, so both work
        // on the same state of the table.
        if (isExsitWebsiteBookMark(db, bookmark))
            return db.execute("UPDATE WEBSITE SET MARKNAME = ?, MARKLOCATION = ? WHERE MARKID = ?",
                              {name, location, plainColumn(bookmark.markId)});
        return db.execute("INSERT INTO WEBSITE (MARKNAME, MARKLOCATION) VALUES (?, ?)", {name, location});
    });
}

bool AppDataBase::DeleteWebsiteBookMark(const WebsiteBookMark& bookmark) {
    return writeInTable("WEBSITE", [&](CSqliteDatabase& db) {
        return db.execute("DELETE FROM WEBSITE WHERE MARKID = ?", {plainColumn(bookmark.markId)});
    });
}

bool AppDataBase::saveHistoryData(const HistoryData& history) {
    return writeInTable("HISTORYDATA", [&](CSqliteDatabase& db) {
        // Adds a row each time and ignores historyId, so saving the same record twice gives two
        // entries. Name and local path are encoded because loadHistoryData decodes exactly these
        // two.
        return db.execute("INSERT INTO HISTORYDATA (FILENAME, FILETYPE, LOCALPATH, UPORDOWN, FILESIZE, FINISHDATE) "
                          "VALUES (?, ?, ?, ?, ?, ?)",
                          {base64Column(history.fileName), plainColumn(history.fileType),
                           base64Column(history.localPath), plainColumn(history.upOrdown),
                           plainColumn(history.fileSize), plainColumn(history.finishDate)});
    });
}

bool AppDataBase::DeleteHistoryData() {
    // Removes the entries of both directions along with the table. writeInTable first makes a
    // missing table, so the DROP has something to remove. Afterwards loadHistoryData returns an
    // empty list, and the next save makes the table again with ids starting from 1.
    return writeInTable("HISTORYDATA", [](CSqliteDatabase& db) { return db.execute("DROP TABLE HISTORYDATA"); });
}

bool AppDataBase::saveProgressData(const ProgressData& progress) {
    return writeInTable("PROGRESSDATA", [&](CSqliteDatabase& db) {
        // Inserts without looking at progessId; changing a stored entry means deleting it and
        // saving it again, which gives it a new id. The 18 values must keep the order of the
        // column list, since a swap between two text columns would raise no error. A new field
        // needs its column, its placeholder, its value and its line in loadProgressData.
        return db.execute(
            "INSERT INTO PROGRESSDATA (FILENAME, FILETYPE, LOCALPATH, UPORDOWN, FILESIZE, SHARESERVER, ISUPLOADERROR, "
            "ISDOWNLOADERROR, PROGRESS, REMOTEPATH, SERVERID, LASTOFFSET, TOTALBYTES, CURRENTPOSITION, TASKPOSITION, "
            "TASKFLAG, CACHESNAME, CACHESPATH) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {base64Column(progress.fileName), plainColumn(progress.fileType), base64Column(progress.localPath),
             plainColumn(progress.upOrdown), plainColumn(progress.fileSize), plainColumn(progress.shareServer),
             plainColumn(progress.isUploadError), plainColumn(progress.isDownloadError),
             plainColumn(progress.progress), base64Column(progress.remotePath), plainColumn(progress.serverId),
             plainColumn(progress.lastOffset), plainColumn(progress.totalBytes),
             plainColumn(progress.currentPosition), plainColumn(progress.taskPosition), plainColumn(progress.taskFlag),
             plainColumn(progress.cachesName), plainColumn(progress.cachesPath)});
    });
}

bool AppDataBase::DeleteProgressData(const std::string& progressId) {
    return writeInTable("PROGRESSDATA", [&](CSqliteDatabase& db) {
        // The id arrives as text and is matched against the integer key, as in rowExists.
        return db.execute("DELETE FROM PROGRESSDATA WHERE PROGRESSID = ?", {progressId});
    });
}

bool AppDataBase::DeleteProgressAllData() {
    // Empties both directions by dropping the table, which loadProgressData then reads as an empty
    // list until the next save makes it again.
    return writeInTable("PROGRESSDATA", [](CSqliteDatabase& db) { return db.execute("DROP TABLE PROGRESSDATA"); });
}

bool AppDataBase::saveVersionData(const VersionData& version) {
    return writeInTable("VERSIONDATA", [&](CSqliteDatabase& db) {
        // Raising the version takes the id of the stored row, as loadVersionData returned it. With
        // an id that matches nothing a further row is added, while isEncodedVersion looks at the
        // first row only.
        if (isVersionExist(db, version))
            return db.execute("UPDATE VERSIONDATA SET VERSION = ? WHERE VERSIONID = ?",
                              {plainColumn(version.version), plainColumn(version.versionId)});
        return db.execute("INSERT INTO VERSIONDATA (VERSION) VALUES (?)", {plainColumn(version.version)});
    });
}
