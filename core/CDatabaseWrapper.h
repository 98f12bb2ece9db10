#pragma once
#include "core/CServerItem.h"
#include "core/CTaskItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSqliteDatabase;

// The older store, Caches/"Quillmere.db": saved servers, website bookmarks,
// the task queue and the finished transfers, kept by earlier releases. The
// application touches it only at start-up, to convert its rows into task,
// history and server files (CStoreConversion). Class operations only.
//
// Texts are stored in Base64 broken into lines of 64 characters, secrets
// DES-enciphered, local paths relative to the container. Every statement
// binds its values. Readers answer nothing (absent, or 0 for a row id) when
// the store or a table cannot be read, so that a damaged store is never
// taken for an empty one; writers answer whether the change reached the file.
class CDatabaseWrapper {
public:
    static constexpr const char* kFileName = "Quillmere.db";
    // User name of the built-in rows that stand for a service.
    static constexpr const char* kBuiltInUserName = "tarnwell";
    // Set once the task table has been rewritten with relative paths.
    static constexpr const char* kSwitchToRelativePathKey = "Switch_AbsolutePathToRelative_Key";
    // Caches/server_host_path, the saved-server folder of earlier releases.
    static constexpr const char* kOldHostFolderName = "server_host_path";

    // Caches/Quillmere.db of the current container.
    static std::string pathDatabase();
    // Opens the store, creating the file only when asked. Absent when it
    // cannot be opened or is no SQLite database.
    static std::unique_ptr<CSqliteDatabase> openStore(bool create = false);

    // The stored-path rule for the paths of this store.
    static std::optional<std::string> removeAbsolutePrefixForPath(const std::optional<std::string>& path);
    static std::optional<std::string> addAbsolutePrefixForPath(const std::optional<std::string>& path);

    // ---- server rows ----
    // The new row id, also set as the item's serverID; 0 on failure.
    static int64_t insertServerItem(CServerItem& item);
    static bool updateServerItem(const CServerItem& item);
    static bool removeServerItemWithID(int64_t serverID);
    // Removes the FTP, SFTP and FTPS rows.
    static bool removeAllServerItem();
    static std::shared_ptr<CServerItem> selectServerItemByID(int64_t serverID);
    // The FTP, SFTP and FTPS rows in the order the store yields them.
    static std::optional<std::vector<std::shared_ptr<CServerItem>>> serverItemList();

    // ---- website bookmarks (rows of type "Website" other than the built-in one) ----
    static int64_t insertWebsiteItem(CServerItem& item);
    static bool updateWebsiteItem(const CServerItem& item);
    static bool removeWebsiteItemWithID(int64_t serverID);
    static bool removeAllWebsiteItem();
    static std::shared_ptr<CServerItem> selectWebsiteItemByID(int64_t serverID);
    static std::optional<std::vector<std::shared_ptr<CServerItem>>> websiteItemList();

    // ---- the built-in rows: the id of the last matching row, 0 when none ----
    static int64_t dropboxServerID();
    static int64_t downloadHelperServerID();
    static int64_t googleDriveServerID();
    static int64_t boxServerID();

    // ---- task rows ----
    static int64_t insertTaskItem(CTaskItem& item);
    static bool updateTaskItem(const CTaskItem& item);
    static bool removeTaskItemWithID(int64_t taskID);
    static bool clearupDownloadHistoryTaskItem();
    static bool clearupUploadHistoryTaskItem();
    // Removes every finished row, whatever its direction.
    static bool clearupHistoryTaskItem();
    static std::shared_ptr<CTaskItem> selectTaskItemByID(int64_t taskID);
    // The unfinished tasks; Google Drive and Box rows as their item classes.
    static std::optional<std::vector<std::shared_ptr<CTaskItem>>> taskItemList();
    // The finished transfers, every row a plain CTaskItem.
    static std::optional<std::vector<std::shared_ptr<CTaskItem>>> historyList();
    // Rewrites the paths of every task row relative to the container. True
    // when the table was read and every row written.
    static bool taskTableSwitchToRelativePath();

    // ---- one connection kept for the process ----
    // Opened on first use (and again when the container moved); absent when
    // the store cannot be opened.
    static CSqliteDatabase* accessdb();
    static bool beginTransaction();
    static bool commit();
    static bool rollback();
    static bool checkTable(const std::string& table);
    // Creates "server_tab", "task_tab" or "version_tab"; false for any other name.
    static bool createTable(const std::string& table);

    // A statement text the program itself holds: only a literal converts to
    // it, so nothing read from a row or a file can ever be run as a statement.
    class StatementText {
    public:
        template <size_t N>
        consteval StatementText(const char (&text)[N]) : text_(text) {}
        const char* c_str() const { return text_; }

    private:
        const char* text_;
    };
    // Runs the statement in a transaction after making sure the task table
    // exists; false (rolled back) when a step fails.
    static bool executeSQL(StatementText statement);

    // ---- start-up ----
    // Prepares the store: its three tables, the built-in rows and the version
    // row of this release, importing "appData" when this release has not
    // prepared the store yet. False when the store cannot be opened or a
    // table or built-in row could not be made; nothing is then to be read.
    static bool initAppVersion();
    // Copies the oldest store's servers, bookmarks and histories into the
    // store, with the version row, in one transaction, and deletes "appData"
    // once that is committed. False, with "appData" left in place and nothing
    // written, when it cannot be read or a write fails.
    static bool importOldData();
    // Moves the files of Caches/server_host_path into Documents/.hostConf and
    // removes the folder once it is empty. False when a listing or a move
    // failed; what did not move stays for the next start.
    static bool upgradeHostConfToDocumentDir();

    // Puts a store file whose secrets did not decipher out of the way instead
    // of deleting it: moved within its folder to "<storeName>.kept" (numbered
    // when that is taken), readable by its owner only, and logged. Answers
    // where it went; absent when it could not be moved (it then stays).
    static std::optional<std::string> keepStoreFileAside(const std::string& path, const std::string& storeName);

    // The store's connection, held by the current owner.
    struct SharedConnection;
};
