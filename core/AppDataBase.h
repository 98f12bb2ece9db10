#pragma once
#include "core/HistoryData.h"
#include "core/ProgressData.h"
#include "core/ServerData.h"
#include "core/VersionData.h"
#include "core/WebsiteBookMark.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSqliteDatabase;

// The oldest store, Caches/"appData": saved servers, website bookmarks,
// histories and a version mark. The application only reads it, once, to
// import it into the older store at start-up; the writers belong to the
// store's interface. Class operations only, on one connection held for the
// life of the process.
//
// Every reader answers an empty list when its table does not exist, and
// nothing (absent) when the file or the table cannot be read, so that a
// damaged store is never taken for an empty one.
class AppDataBase {
public:
    static constexpr const char* kFileName = "appData";
    // Caches/appData of the current container.
    static std::string pathDatabase();
    // The store's one connection, opened on first use and kept. Absent when
    // there is no store (a reader never makes one) or it is no SQLite file.
    // The connection is opened again when the container changed or the file
    // at the path is no longer the one it holds, so nothing is ever written
    // into a store that was deleted or replaced.
    static CSqliteDatabase* accessdb();

    // On the held connection (false without a store).
    static bool beginTransaction();  // "begin immediate"
    static bool commit();
    static bool rollback();
    // Whether sqlite_master lists the table.
    static bool checkTable(const std::string& table);
    // Creates "APPDATA", "WEBSITE", "HISTORYDATA", "PROGRESSDATA" or
    // "VERSIONDATA"; false for any other name or when it fails.
    static bool createTable(const std::string& table);

    // ---- writers ----
    // Each runs in one transaction on the store (made when missing), makes
    // sure its table exists and binds every value; true once committed,
    // false (rolled back) when any step fails. Texts the record lacks are
    // written as empty texts (the columns take no NULL).
    // Server rows, written in the Base64 form with the DES-enciphered
    // password: the row of the record's id is updated, or a new one added.
    static bool saveAppData(const ServerData& server);
    static bool DeleteAppData(const ServerData& server);
    // Name and location in Base64; updated by id, or added.
    static bool saveWebsiteBookMark(const WebsiteBookMark& bookmark);
    static bool DeleteWebsiteBookMark(const WebsiteBookMark& bookmark);
    // A new history row, name and local path in Base64.
    static bool saveHistoryData(const HistoryData& history);
    // Drops the whole history table.
    static bool DeleteHistoryData();
    // A new progress row, name, local and remote path in Base64.
    static bool saveProgressData(const ProgressData& progress);
    static bool DeleteProgressData(const std::string& progressId);
    // Drops the whole progress table.
    static bool DeleteProgressAllData();
    // The version of the record's id is updated, or a new row added.
    static bool saveVersionData(const VersionData& version);

    // The servers, decoded by the version mark: from version 1.1 on every
    // column but the id is Base64 and the password DES-enciphered, before
    // that (or without a version row) every column is plain text.
    static std::optional<std::vector<ServerData>> loadAppData(CSqliteDatabase& db);
    static std::optional<std::vector<WebsiteBookMark>> readWebsiteBookMark(CSqliteDatabase& db);
    // The rows of one direction ("upload" or "download"); upOrdown stays unset.
    static std::optional<std::vector<HistoryData>> loadHistoryData(CSqliteDatabase& db, const std::string& direction);
    static std::optional<std::vector<VersionData>> loadVersionData(CSqliteDatabase& db);
    // The same rows as loadAppData.
    static std::optional<std::vector<ServerData>> loadDataBase(CSqliteDatabase& db) { return loadAppData(db); }
    // The server rows of one id, always read in the Base64 form.
    static std::optional<std::vector<ServerData>> loadAppData(CSqliteDatabase& db, const std::string& serverId);
    // The unfinished transfers of one direction; upOrdown stays unset.
    static std::optional<std::vector<ProgressData>> loadProgressData(CSqliteDatabase& db,
                                                                     const std::string& direction);

    // Whether a row of the record's id exists; false also without the table.
    static bool isAppExist(CSqliteDatabase& db, const ServerData& server);
    static bool isExsitWebsiteBookMark(CSqliteDatabase& db, const WebsiteBookMark& bookmark);
    static bool isProgressExist(CSqliteDatabase& db, const ProgressData& progress);
    static bool isVersionExist(CSqliteDatabase& db, const VersionData& version);

    // The Base64 form of this store: standard alphabet, "=" padding, no line
    // breaks. Decoding skips white space and "="; any other character outside
    // the alphabet gives nothing.
    static std::string base64EncodedStringFrom(const std::string& bytes);
    static std::optional<std::string> dataWithBase64EncodedString(const std::optional<std::string>& text);
    // A Base64 column as a UTF-8 text; absent when it does not decode.
    static std::optional<std::string> decodeText(const std::optional<std::string>& column);
    // A Base64 DES-enciphered password column as a text; absent when it
    // does not decode or decipher.
    static std::optional<std::string> decodePassword(const std::optional<std::string>& column);
    // Whether the version mark selects the Base64 form (1.1 or later).
    static bool isEncodedVersion(const std::vector<VersionData>& versions);

    // The store's one connection, held by the current owner.
    struct HeldConnection;
};
