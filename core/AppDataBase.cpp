#include "core/AppDataBase.h"

#include "core/CSqliteDatabase.h"
#include "core/CStoreText.h"
#include "core/DES_Crypt.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"

#include <cstdlib>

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
    auto exists = db.tableExists(table);
    if (!exists) return std::nullopt;
    std::vector<Row> rows;
    if (!*exists) return rows;
    auto statement = db.prepare(sql, values);
    if (!statement) return std::nullopt;
    while (statement->step()) rows.push_back(fill(*statement));
    if (statement->failed()) return std::nullopt;
    return rows;
}

}  // namespace

std::string AppDataBase::pathDatabase() {
    return TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFileName);
}

std::unique_ptr<CSqliteDatabase> AppDataBase::accessdb() {
    const std::string path = pathDatabase();
    if (!platform::FileManager::fileExistsAtPath(path)) return nullptr;
    return CSqliteDatabase::open(path, false);
}

std::string AppDataBase::base64EncodedStringFrom(const std::string& bytes) { return CStoreText::oneLineBase64(bytes); }

std::optional<std::string> AppDataBase::dataWithBase64EncodedString(const std::optional<std::string>& text) {
    auto bytes = DES_Crypt::dataWithBase64EncodedString(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> AppDataBase::decodeText(const std::optional<std::string>& column) {
    if (!column) return std::nullopt;
    auto bytes = DES_Crypt::dataWithBase64EncodedString(column);
    if (!bytes || !isUTF8Text(*bytes)) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> AppDataBase::decodePassword(const std::optional<std::string>& column) {
    if (!column) return std::nullopt;
    auto cipher = DES_Crypt::dataWithBase64EncodedString(column);
    if (!cipher) return std::nullopt;
    return CStoreText::decipherSecret(*cipher);
}

bool AppDataBase::isEncodedVersion(const std::vector<VersionData>& versions) {
    if (versions.empty() || !versions.front().version) return false;
    // The mark is a single-precision number compared in double precision,
    // so "1.1" itself counts as 1.1 or later.
    float mark = std::strtof(versions.front().version->c_str(), nullptr);
    return !(static_cast<double>(mark) < 1.1);
}

std::optional<std::vector<VersionData>> AppDataBase::loadVersionData(CSqliteDatabase& db) {
    return readRows<VersionData>(db, "VERSIONDATA", "select VERSIONID, VERSION from VERSIONDATA", {},
                                 [](const CSqliteStatement& row) {
                                     return VersionData{row.text("VERSIONID"), row.text("VERSION")};
                                 });
}

namespace {

const char* const kSelectServers =
    "select SERVERID, SERVERNAME, SERVERPATH, SERVERPORT, SERVERTYPE, USERNAME, PASSWORD ,SERVERURL from APPDATA";

std::optional<std::vector<ServerData>> readServers(CSqliteDatabase& db, const std::string& sql,
                                                   const std::vector<CSqliteDatabase::Value>& values, bool encoded) {
    auto field = [encoded](const CSqliteStatement& row, const char* column) {
        return encoded ? AppDataBase::decodeText(row.text(column)) : row.text(column);
    };
    return readRows<ServerData>(db, "APPDATA", sql, values, [&](const CSqliteStatement& row) {
        ServerData server;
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
    if (!db.tableExists(table).value_or(false)) return false;
    auto statement = db.prepare("select count(*) as n from " + table + " where " + idColumn + " = ?",
                                {CSqliteStatement::textValue(id)});
    return statement && statement->step() && statement->integer("n") > 0;
}

}  // namespace

std::optional<std::vector<ServerData>> AppDataBase::loadAppData(CSqliteDatabase& db) {
    auto tableExists = db.tableExists("APPDATA");
    if (!tableExists) return std::nullopt;
    if (!*tableExists) return std::vector<ServerData>{};
    auto versions = loadVersionData(db);
    if (!versions) return std::nullopt;
    return readServers(db, kSelectServers, {}, isEncodedVersion(*versions));
}

std::optional<std::vector<ServerData>> AppDataBase::loadAppData(CSqliteDatabase& db, const std::string& serverId) {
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
                                         return WebsiteBookMark{row.text("MARKID"), decodeText(row.text("MARKNAME")),
                                                                decodeText(row.text("MARKLOCATION"))};
                                     });
}

std::optional<std::vector<HistoryData>> AppDataBase::loadHistoryData(CSqliteDatabase& db,
                                                                     const std::string& direction) {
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
