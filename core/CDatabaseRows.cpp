/*
 * Translates server and task objects into rows of the SQLite store and back. Writers build value
 * lists whose order must match the placeholders of the SQL they are bound to; readers fetch
 * columns by name and undo the same text forms. Names, addresses and paths are stored as Base64,
 * secrets are enciphered, and key paths and some task paths lose their absolute prefix on writing
 * and regain it on reading. Reading tasks depends on the server rows: the built-in ones are looked
 * up first to choose each item's class, and the server types are filled in after the last row.
 */
#include "core/CDatabaseRows.h"

#include "core/CBoxTaskItem.h"
#include "core/CDatabaseWrapper.h"
#include "core/CGoogleDriveTaskItem.h"
#include "core/CServerItem.h"
#include "core/CStoreText.h"
#include "core/CTaskItem.h"
#include "core/CustomDate.h"
#include "core/NSStringExtension.h"
#include "platform/services/TextUtils.h"

using platform::TextUtils;
using Value = CDatabaseRows::Value;

namespace {

// Keeps the bit pattern, since SQLite integers are signed 64-bit: 2^64-1 is stored as -1, and the
// cast back in readTasks restores it.
Value unsignedValue(uint64_t v) { return static_cast<int64_t>(v); }

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

// The values of a server row; with a key path the pass phrase is the stored
// secret and the key path is kept relative.
struct ServerColumns {
    Value secret;
    Value keyPath;
};

// One column serves both kinds of secret; serverFromRow tells them apart by whether the key path
// is empty. A password held beside a key path is therefore not written.
ServerColumns serverColumns(const CServerItem& item) {
    using Rows = CDatabaseRows;
    if (isEmpty(item.keyPath())) return {Rows::encodeSecret(item.passWord()), Rows::encodeText(item.keyPath())};
    return {Rows::encodeSecret(item.passPhrase()),
            Rows::encodeText(CDatabaseWrapper::removeAbsolutePrefixForPath(item.keyPath()))};
}

// The built-in rows: marker user name, port 0, no key path, empty password.
CServerItem builtInRow(const std::string& type, const std::string& path, const std::string& url) {
    CServerItem item;
    item.setServerName(type);
    item.setServerType(type);
    item.setDefaultPath(path);
    item.setHostURL(url);
    // Together with the server type, this name is what builtInServerIDIn searches for, so a
    // built-in row written without it would not be found.
    item.setUserName(std::string(CDatabaseWrapper::kBuiltInUserName));
    item.setPassWord(std::string());
    return item;
}

}  // namespace

// ---- text forms of the store ----

// Line-broken Base64; NULL for an absent text.
Value CDatabaseRows::encodeText(const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    return CStoreText::lineBase64(*text);
}

// NULL reads as the empty text; bytes that are no UTF-8 give nothing.
std::optional<std::string> CDatabaseRows::decodeText(const std::optional<std::string>& column) {
    // A text written as NULL by encodeText thus comes back empty, not absent; a caller cannot tell
    // the two apart after a round trip.
    if (!column) return std::string();
    return CStoreText::textFromBase64(*column);
}

// An absent secret is enciphered as the empty one.
Value CDatabaseRows::encodeSecret(const std::optional<std::string>& secret) {
    auto cipher = CStoreText::encipherSecret(secret.value_or(""));
    // A failed encipherment becomes NULL, and the caller still gets a full value list.
    if (!cipher) return std::monostate{};
    return *cipher;
}

std::optional<std::string> CDatabaseRows::decodeSecret(const std::optional<std::string>& column) {
    // Unlike decodeText, NULL stays absent here: encodeSecret writes an empty secret as cipher
    // text, so NULL does not mean an empty one.
    if (!column) return std::nullopt;
    std::string bytes = NSStringExtension::bytesWithBase64String(*column);
    return CStoreText::decipherSecret(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The user name as it stands in the column. The lookup compares stored forms, so this must use the
// same encoding as encodeText.
std::string CDatabaseRows::builtInUserNameColumn() {
    return CStoreText::lineBase64(CDatabaseWrapper::kBuiltInUserName);
}

// ---- server rows ----

std::vector<Value> CDatabaseRows::insertServerValues(const CServerItem& item) {
    ServerColumns columns = serverColumns(item);
    // The server type is the one text stored plain, because builtInServerIDIn compares the column
    // with an unencoded string.
    return {encodeText(item.serverName()), CSqliteStatement::textValue(item.serverType()), encodeText(item.hostURL()),
            item.defaultPort(),            encodeText(item.defaultPath()),                  encodeText(item.userName()),
            columns.secret,                columns.keyPath,                                 encodeText(item.caPath())};
}

std::vector<Value> CDatabaseRows::updateServerValues(const CServerItem& item) {
    ServerColumns columns = serverColumns(item);
    // The path comes before the port here, the reverse of the insert list, and the id is added as
    // the last value, so the two lists cannot be exchanged.
    return {encodeText(item.serverName()), CSqliteStatement::textValue(item.serverType()), encodeText(item.hostURL()),
            encodeText(item.defaultPath()), item.defaultPort(),                             encodeText(item.userName()),
            columns.secret,                 columns.keyPath,                                encodeText(item.caPath()),
            item.serverID()};
}

// Answers the new row's id and also sets it on the item; on failure answers 0 and leaves the item
// as it was. The id must be read straight after the insert, because a later insert on the same
// connection would replace it.
int64_t CDatabaseRows::insertServerIn(CSqliteDatabase& db, CServerItem& item) {
    if (!db.execute(kInsertServer, insertServerValues(item))) return 0;
    item.setServerID(db.lastInsertRowId());
    return item.serverID();
}

std::shared_ptr<CServerItem> CDatabaseRows::serverFromRow(const CSqliteStatement& row) {
    auto item = std::make_shared<CServerItem>();
    item->setServerID(row.integer("server_id"));
    item->setServerName(decodeText(row.text("server_name")));
    item->setServerType(row.text("server_type"));
    item->setHostURL(decodeText(row.text("host_url")));
    item->setDefaultPath(decodeText(row.text("default_path")));
    item->setDefaultPort(row.integer("default_port"));
    item->setUserName(decodeText(row.text("user_name")));
    auto keyPath = decodeText(row.text("server_param1"));
    // An empty column leaves the key path unset, so that the prefix alone never becomes a key path
    // and the secret below is not taken for a pass phrase.
    if (!isEmpty(keyPath)) item->setKeyPath(CDatabaseWrapper::addAbsolutePrefixForPath(keyPath));
    item->setCaPath(decodeText(row.text("server_param2")));
    auto secret = decodeSecret(row.text("user_key"));
    // The key path must already be set at this point, as it decides which field receives the
    // secret.
    if (isEmpty(item->keyPath()))
        item->setPassWord(secret);
    else
        item->setPassPhrase(secret);
    return item;
}

// A bookmark carries its id, name, type and address only.
std::shared_ptr<CServerItem> CDatabaseRows::websiteFromRow(const CSqliteStatement& row) {
    auto item = std::make_shared<CServerItem>();
    item->setServerID(row.integer("server_id"));
    item->setServerName(decodeText(row.text("server_name")));
    item->setServerType(row.text("server_type"));
    item->setHostURL(decodeText(row.text("host_url")));
    return item;
}

std::shared_ptr<CServerItem> CDatabaseRows::selectServerIn(CSqliteDatabase& db, int64_t serverID) {
    // Row ids handed out by insertServerIn start at 1, so a smaller id skips the query. Null also
    // covers a failed query and a missing row; the caller cannot tell these apart.
    if (serverID < 1) return nullptr;
    auto items = readList<CServerItem>(db, "SELECT * FROM server_tab WHERE server_id = ?", {serverID}, serverFromRow);
    if (!items || items->empty()) return nullptr;
    return items->front();
}

int64_t CDatabaseRows::builtInServerIDIn(CSqliteDatabase& db, const char* type) {
    auto statement = db.prepare("SELECT * FROM server_tab WHERE server_type = ? AND user_name = ?",
                                {std::string(type), builtInUserNameColumn()});
    if (!statement) return 0;
    // Stays 0 when no row matches; if several match, the last one stepped over wins.
    int64_t id = 0;
    while (statement->step()) id = statement->integer("server_id");
    // An error while stepping discards an id already found, so 0 means either no such row or a
    // failed read.
    return statement->failed() ? 0 : id;
}

bool CDatabaseRows::insertBuiltInRow(CSqliteDatabase& db, const std::string& type, const std::string& path,
                                     const std::string& url) {
    CServerItem item = builtInRow(type, path, url);
    CSqliteDatabase::Transaction transaction(db);
    // The chain stops at the first failure, so the commit is reached only after an insert that
    // gave an id. That id stays in the local item; callers get it through builtInServerIDIn.
    return transaction.began() && insertServerIn(db, item) > 0 && transaction.commit();
}

// ---- task rows ----

std::vector<Value> CDatabaseRows::taskValues(const CTaskItem& item, bool update) {
    // Builds fifteen values for an insert; an update appends the task id as the sixteenth.
    const uint64_t mode = item.taskMode();
    std::optional<std::string> targetPath = item.targetPathWithoutName();
    std::optional<std::string> cachesPath = item.cachesPathWithoutName();
    std::optional<std::string> filePathWithName = item.fileItem() ? item.fileItem()->filePathWithName() : std::nullopt;
    // On writing, the item's class decides what is Drive or Box, while readTasks decides by server
    // id. Each pointer is null when the item is of another class.
    const auto* drive = dynamic_cast<const CGoogleDriveTaskItem*>(&item);
    const auto* box = dynamic_cast<const CBoxTaskItem*>(&item);

    std::string source;
    if (mode == CTaskItem::kModeDownload) {
        // Mirrors readTasks, which adds the prefix back for the same mode; a change to one side
        // needs the same change in the other.
        targetPath = CDatabaseWrapper::removeAbsolutePrefixForPath(targetPath);
        cachesPath = CDatabaseWrapper::removeAbsolutePrefixForPath(cachesPath);
    }
    // What the source holds depends on the mode: an upload stores its file's path with name, made
    // relative; a Drive download stores the entry's path alone. Other rows store the path with
    // name unchanged, and only on update; their insert stores an empty text.
    if (mode == CTaskItem::kModeUpload) {
        source = CDatabaseWrapper::removeAbsolutePrefixForPath(filePathWithName).value_or("");
    } else if (mode == CTaskItem::kModeDownload && drive) {
        source = item.fileItem() ? item.fileItem()->filePath().value_or("") : "";
    } else if (update) {
        source = filePathWithName.value_or("");
    }

    // Drive and Box rows share this column for their folder or file id; a plain task stores an
    // empty text.
    std::string extra;
    if (drive) extra = drive->targetFolderID().value_or("");
    if (box) extra = box->targetBoxID().value_or("");

    // An unfinished task stores NULL, which readTasks takes as no finish time. Both sides must use
    // the same date pattern.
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
    // Last in the list, and left out of an insert, where SQLite gives the id.
    if (update) values.push_back(item.taskID());
    return values;
}

int64_t CDatabaseRows::insertTaskIn(CSqliteDatabase& db, CTaskItem& item) {
    if (!db.execute(kInsertTask, taskValues(item, false))) return 0;
    item.setTaskID(db.lastInsertRowId());
    return item.taskID();
}

// Reads task rows; plainOnly makes every row a CTaskItem and leaves the
// server type unset (the history).
std::optional<std::vector<std::shared_ptr<CTaskItem>>> CDatabaseRows::readTasks(CSqliteDatabase& db,
                                                                                const std::string& sql,
                                                                                const std::vector<Value>& values,
                                                                                bool plainOnly) {
    // Looked up once, before the rows are stepped, and 0 when there is no such built-in row.
    const int64_t driveID = builtInServerIDIn(db, "GoogleDrive");
    const int64_t boxID = builtInServerIDIn(db, "Box.net");
    auto statement = db.prepare(sql, values);
    // Nothing means the query could not be prepared; a query without matches gives an empty list.
    if (!statement) return std::nullopt;
    std::vector<std::shared_ptr<CTaskItem>> items;
    while (statement->step()) {
        const CSqliteStatement& row = *statement;
        const int64_t serverID = row.integer("server_id");
        // The check above 0 matters: without a Drive row driveID is 0, and a task whose server_id
        // is 0 would otherwise count as a Drive task.
        const bool isDrive = driveID > 0 && serverID == driveID;
        const bool isBox = boxID > 0 && serverID == boxID;
        std::shared_ptr<CTaskItem> item;
        if (!plainOnly && isDrive) {
            auto drive = std::make_shared<CGoogleDriveTaskItem>();
            // Set through the typed pointer before it is stored in the base one, which is used for
            // the fields common to all tasks.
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
        // Relies on the mode set above. Downloads regain the prefix on their target and caches
        // paths, uploads on their source, just as taskValues removed it.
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
        // Tests the server id and not the class, so a Drive row read as a plain history item is
        // still filled in this way. The source holds only the entry's path, so the name comes from
        // the target name.
        if (download && isDrive) {
            file->setFileName(item->targetName());
            file->setFilePath(sourceText);
        } else if (download && isBox) {
            // A Box download takes its name from the target name too, but its source is not used
            // and the file path is left untouched.
            file->setFileName(item->targetName());
        } else {
            // Here the source is a path with its name and is split in two: /docs/a.txt gives the
            // name a.txt and the path /docs.
            file->setFileName(TextUtils::lastPathComponent(sourceText));
            file->setFilePath(TextUtils::deletingLastPathComponent(sourceText));
        }
        file->setFileFlag(CFileItem::kKindFile);
        items.push_back(std::move(item));
    }
    // An error part way drops the rows already read, so a caller never takes a partial list for
    // the whole.
    if (statement->failed()) return std::nullopt;
    if (!plainOnly) {
        for (auto& item : items) {
            // Costs one query for each item. When the server row is gone or unreadable, the type
            // stays unset and the task is still returned.
            if (auto server = selectServerIn(db, item->serverID())) item->setServerType(server->serverType());
        }
    }
    return items;
}
