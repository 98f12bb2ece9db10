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
// import it into the older store at start-up. Class operations only.
//
// Every reader answers an empty list when its table does not exist, and
// nothing (absent) when the file or the table cannot be read, so that a
// damaged store is never taken for an empty one.
class AppDataBase {
public:
    static constexpr const char* kFileName = "appData";
    // Caches/appData of the current container.
    static std::string pathDatabase();
    // Opens the store; absent when there is none or it is no SQLite file.
    static std::unique_ptr<CSqliteDatabase> accessdb();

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
};
