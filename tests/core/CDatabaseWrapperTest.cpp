/*
 * Checks the storage of servers, website bookmarks and transfer tasks in one SQL file. Many tests
 * write through the wrapper and read the raw columns, or insert raw rows and read them through the
 * wrapper, which pins the stored form as well as the result. Tests that need the built-in service
 * rows call initAppVersion first, since it creates them and other calls look up their ids. Paths
 * inside the container are stored without its root and get the current root back when read. The
 * remaining tests cover preparing a store, rewriting old paths and moving an old folder.
 */
#include "core/CDatabaseWrapper.h"

#include "core/CBoxTaskItem.h"
#include "core/CGoogleDriveTaskItem.h"
#include "core/CHostObject.h"
#include "core/CustomDate.h"
#include "platform/services/FileManager.h"
#include "support/OlderStores.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace quilltest;
using platform::FileManager;

class CDatabaseWrapperTest : public TestContainer {
protected:
    // Asks the wrapper for the path, so the raw SQL helpers and the wrapper work on the same file.
    std::string store() const { return CDatabaseWrapper::pathDatabase(); }
    // Reads one column past the wrapper, one string for each row found. SQL NULL comes back as the
    // text <null>, which keeps it apart from an empty string.
    std::vector<std::string> column(const std::string& sql, const std::string& name,
                                    const std::vector<SqlValue>& values = {}) {
        return queryColumn(store(), sql, name, values);
    }
    // Counts built-in rows too, which the wrapper's own lists leave out. That makes it the way to
    // notice a service row that was lost or added twice.
    int64_t rowsOfType(const std::string& type) {
        return static_cast<int64_t>(column("SELECT server_id FROM server_tab WHERE server_type = ?", "server_id",
                                           {type})
                                        .size());
    }
};

TEST_F(CDatabaseWrapperTest, ServerRowsStoreTheirFormAndReadBack) {
    ASSERT_TRUE(CDatabaseWrapper::initAppVersion());
    // Base64 turns 3 bytes into 4 characters. 48 bytes therefore fill one 64-character line
    // exactly and need no break, while 50 bytes give 68 characters and spill 4 onto a second line.
    const std::string name50(50, 'n');
    const std::string name48(48, 'm');

    CServerItem plain;
    plain.setServerName(name50);
    plain.setServerType(std::string("FTP"));
    plain.setHostURL(std::string("ftp.example.net"));
    plain.setDefaultPort(2121);
    plain.setPassWord(std::string("pw"));  // user name nil
    const int64_t plainID = CDatabaseWrapper::insertServerItem(plain);
    ASSERT_GT(plainID, 0);
    // The insert also writes the new id into the item that was passed in.
    EXPECT_EQ(plain.serverID(), plainID);

    CServerItem keyed;
    keyed.setServerName(name48);
    keyed.setServerType(std::string("SFTP"));
    keyed.setUserName(std::string());
    // Set together with a key path to show that the key wins: the password must not reach the
    // store.
    keyed.setPassWord(std::string("not stored"));
    keyed.setKeyPath(containerRoot() + "/Documents/.KeyFiles/id_rsa");
    keyed.setPassPhrase(std::string("phrase"));
    const int64_t keyedID = CDatabaseWrapper::insertServerItem(keyed);

    // The column name is joined into the text because SQL cannot bind a name, while the id is
    // bound. at(0) throws when no row matches, so a missing row cannot pass as an empty value.
    auto raw = [&](const std::string& col, int64_t id) {
        return column("SELECT " + col + " FROM server_tab WHERE server_id = ?", col, {id}).at(0);
    };
    // 50 bytes: a full line of 64 characters, CR LF and the rest; 48 bytes: one line.
    EXPECT_EQ(raw("server_name", plainID).substr(64, 2), "\r\n");
    EXPECT_EQ(raw("server_name", plainID).size(), 64u + 2u + 4u);
    EXPECT_EQ(raw("server_name", keyedID).size(), 64u);
    EXPECT_EQ(raw("host_url", plainID), "ZnRwLmV4YW1wbGUubmV0");
    // A user name never set is stored as NULL and one set to empty as empty text.
    EXPECT_EQ(raw("user_name", plainID), "<null>");
    EXPECT_EQ(raw("user_name", keyedID), "");
    // One column serves both kinds of login: it holds the password for a plain server and the pass
    // phrase for a server with a key path.
    EXPECT_EQ(raw("user_key", plainID), desBase64("pw"));
    EXPECT_EQ(raw("user_key", keyedID), desBase64("phrase"));
    // The container root is cut off before encoding, so the key is still found when the container
    // moves.
    EXPECT_EQ(raw("server_param1", keyedID), lineBase64("Documents/.KeyFiles/id_rsa"));

    auto readPlain = CDatabaseWrapper::selectServerItemByID(plainID);
    ASSERT_TRUE(readPlain);
    EXPECT_EQ(readPlain->serverName(), name50);
    EXPECT_EQ(readPlain->defaultPort(), 2121);
    // The difference between NULL and empty is lost on reading: the name that was never set comes
    // back as an empty string.
    EXPECT_EQ(readPlain->userName(), "");
    EXPECT_EQ(readPlain->passWord(), "pw");
    EXPECT_EQ(readPlain->keyPath(), std::nullopt);

    auto readKeyed = CDatabaseWrapper::selectServerItemByID(keyedID);
    ASSERT_TRUE(readKeyed);
    EXPECT_EQ(readKeyed->serverName(), name48);
    EXPECT_EQ(readKeyed->keyPath(), keyed.keyPath());
    EXPECT_EQ(readKeyed->passPhrase(), "phrase");
    // The key path decides how the shared column is read, so here it fills the pass phrase and
    // leaves the password unset.
    EXPECT_EQ(readKeyed->passWord(), std::nullopt);

    auto list = CDatabaseWrapper::serverItemList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);  // the built-in rows are not servers
    EXPECT_EQ(CDatabaseWrapper::selectServerItemByID(0), nullptr);
}

TEST_F(CDatabaseWrapperTest, BuiltInRowsAreFoundAndNeverTakenForBookmarks) {
    ASSERT_TRUE(CDatabaseWrapper::initAppVersion());
    for (const char* type : {"DropBox", "Website", "GoogleDrive", "Box.net"}) EXPECT_EQ(rowsOfType(type), 1) << type;
    // The helper is a built-in row of type Website, the type that bookmarks have as well, so type
    // alone cannot tell them apart.
    const int64_t helper = CDatabaseWrapper::downloadHelperServerID();
    EXPECT_GT(helper, 0);
    EXPECT_GT(CDatabaseWrapper::dropboxServerID(), 0);

    CServerItem bookmark;
    bookmark.setServerName(std::string("News"));
    bookmark.setHostURL(std::string("https://news.example/"));
    ASSERT_GT(CDatabaseWrapper::insertWebsiteItem(bookmark), 0);
    auto bookmarks = CDatabaseWrapper::websiteItemList();
    ASSERT_TRUE(bookmarks);
    ASSERT_EQ(bookmarks->size(), 1u);
    EXPECT_EQ((*bookmarks)[0]->hostURL(), "https://news.example/");
    // Looking up the helper's id as a bookmark finds nothing, so it cannot be edited or shown as
    // one by mistake.
    EXPECT_EQ(CDatabaseWrapper::selectWebsiteItemByID(helper), nullptr);

    EXPECT_TRUE(CDatabaseWrapper::removeAllWebsiteItem());
    EXPECT_TRUE(CDatabaseWrapper::websiteItemList()->empty());
    // The same id as before shows that the row survived the clear-up and was not deleted and
    // created again.
    EXPECT_EQ(CDatabaseWrapper::downloadHelperServerID(), helper);

    // Of two built-in rows of one type, the later one answers.
    const int64_t later =
        insertServerRow(store(), {"GoogleDrive", "GoogleDrive", "GoogleDrive", 0, "root", "tarnwell", "", ""});
    EXPECT_EQ(CDatabaseWrapper::googleDriveServerID(), later);
}

// Preparing a store adds what is missing and nothing twice.
TEST_F(CDatabaseWrapperTest, PreparationAddsOnlyMissingTablesAndBuiltInRows) {
    // Each flag says which part of the store already exists before preparation runs.
    struct Case {
        const char* name;
        bool serverTable;
        bool builtInRows;
        bool taskTable;
    };
    const Case cases[] = {
        {"empty file", false, false, false},
        {"server table with its rows, no task table", true, true, false},
        {"server table from before the cloud rows", true, false, false},
        {"task table only", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts without the file, so no table from the case before is left.
        FileManager::removeItem(store());
        // An unrelated table makes this an existing store with content, even in the case that adds
        // nothing else.
        runSql(store(), "CREATE TABLE other (a TEXT)");
        if (c.serverTable) runSql(store(), kServerTableSql);
        if (c.builtInRows) insertBuiltInRows(store());
        // Here two of the four service rows exist. Preparation must add GoogleDrive and Box.net
        // without doubling DropBox and Website.
        if (c.serverTable && !c.builtInRows) {
            insertServerRow(store(), {"DropBox", "DropBox", "DropBox", 0, "/", "tarnwell", "", ""});
            insertServerRow(store(), {"Website", "Website", "Website", 0, "/", "tarnwell", "", ""});
        }
        if (c.taskTable) runSql(store(), kTaskTableSql);

        ASSERT_TRUE(CDatabaseWrapper::initAppVersion());
        ASSERT_TRUE(CDatabaseWrapper::initAppVersion());  // a second start adds nothing
        for (const char* type : {"DropBox", "Website", "GoogleDrive", "Box.net"}) EXPECT_EQ(rowsOfType(type), 1) << type;
        EXPECT_EQ(column("SELECT task_id FROM task_tab", "task_id").size(), 0u);
        // The version row is written once as well: two starts still leave one.
        EXPECT_EQ(column("SELECT version_id FROM version_tab", "version_id").size(), 1u);
    }
}

TEST_F(CDatabaseWrapperTest, DamagedStoreIsNotPreparedAndKeepsItsBytes) {
    // A run of one repeated byte is no database, so opening it as one has to fail.
    const std::string bytes(2048, '\x5a');
    ASSERT_TRUE(FileManager::writeAtomically(store(), bytes));
    EXPECT_FALSE(CDatabaseWrapper::initAppVersion());
    // A failed read gives an empty optional, which callers can tell from a list with no tasks.
    EXPECT_FALSE(CDatabaseWrapper::taskItemList());
    // The failed start must not replace the file with a fresh store, or whatever could be
    // recovered from it would be gone.
    EXPECT_EQ(FileManager::readTextFile(store()), bytes);
}

TEST_F(CDatabaseWrapperTest, TaskRowsKeepPathsRelativeAndReadBackAbsolute) {
    ASSERT_TRUE(CDatabaseWrapper::initAppVersion());
    const std::string documents = containerRoot() + "/Documents";
    // Parsed from the row's own text form, so it falls on a whole minute. The 42 seconds added
    // further down must be gone when the row is read.
    const auto finish = CustomDate::dateFromStringDateFormat("Mar 05, 2024 09:51 PM", CustomDate::kRowPattern);
    ASSERT_TRUE(finish);

    CTaskItem download;
    download.setTaskMode(CTaskItem::kModeDownload);
    download.setTaskStatu(3);
    download.setServerID(999);  // no such server row
    download.setTargetName(std::string("movie.mkv"));
    download.setTargetPathWithoutName(documents + "/Films");
    download.setCachesPath(containerRoot() + "/Library/Caches/LocalCaches");
    download.setCachesName(std::string("part"));
    // This is 21474836480, whose low 32 bits are all zero, so a size cut to 32 bits anywhere on
    // the way would read back as 0.
    download.setTotalSize(int64_t(5) << 32);
    download.setFinishTime(platform::Date(finish->timeIntervalSince1970() + 42));  // seconds are not kept
    download.fileItem()->setFileName(std::string("movie.mkv"));
    download.fileItem()->setFilePath(std::string("/remote/films"));
    const int64_t downloadID = CDatabaseWrapper::insertTaskItem(download);
    ASSERT_GT(downloadID, 0);

    CTaskItem upload;
    upload.setTaskMode(CTaskItem::kModeUpload);
    upload.setTaskStatu(1);
    upload.setServerID(CDatabaseWrapper::dropboxServerID());
    upload.setTargetName(std::string("a.txt"));
    upload.setTargetPathWithoutName(std::string("/Apps"));
    // The name alone has 58 bytes, more than the 48 that fit one Base64 line, so the stored source
    // is long enough to need a break if breaks were used.
    upload.fileItem()->setFileName(std::string("a very long file name that makes the Base64 text break.txt"));
    upload.fileItem()->setFilePath(documents + "/Inbox");
    const int64_t uploadID = CDatabaseWrapper::insertTaskItem(upload);

    auto raw = [&](const std::string& col, int64_t id) {
        return column("SELECT " + col + " FROM task_tab WHERE task_id = ?", col, {id}).at(0);
    };
    // For a download the target is the local side, so it is the target that loses the container
    // root. For the upload the local side is the source.
    EXPECT_EQ(raw("target_path", downloadID), lineBase64("Documents/Films"));
    EXPECT_EQ(raw("caches_path", downloadID), lineBase64("Library/Caches/LocalCaches"));
    // This column carries the source of an upload and stays empty for this download.
    EXPECT_EQ(raw("task_info1", downloadID), "");
    EXPECT_EQ(raw("finish_time", downloadID), "Mar 05, 2024 09:51 PM");
    const std::string source = raw("task_info1", uploadID);
    // Unlike the server name, the source is kept without a carriage return although it is longer
    // than one line.
    EXPECT_EQ(source.find('\r'), std::string::npos);
    EXPECT_GT(source.size(), 64u);

    auto readDownload = CDatabaseWrapper::selectTaskItemByID(downloadID);
    ASSERT_TRUE(readDownload);
    EXPECT_EQ(readDownload->targetPathWithName(), documents + "/Films/movie.mkv");
    EXPECT_EQ(readDownload->cachesPathWithName(), containerRoot() + "/Library/Caches/LocalCaches/part");
    EXPECT_EQ(readDownload->totalSize(), int64_t(5) << 32);
    EXPECT_EQ(readDownload->taskStatu(), 3u);
    // The type is not part of the task but comes from the server row. With no row 999 the task
    // still loads and its type stays unset.
    EXPECT_EQ(readDownload->serverType(), std::nullopt);
    ASSERT_TRUE(readDownload->finishTime());
    EXPECT_EQ(readDownload->finishTime()->timeIntervalSince1970(), finish->timeIntervalSince1970());

    auto readUpload = CDatabaseWrapper::selectTaskItemByID(uploadID);
    ASSERT_TRUE(readUpload);
    EXPECT_EQ(readUpload->serverType(), "DropBox");
    EXPECT_EQ(readUpload->fileItem()->fileName(), upload.fileItem()->fileName());
    // The source comes back split into folder and name, with the folder under the current root
    // again.
    EXPECT_EQ(readUpload->fileItem()->filePath(), documents + "/Inbox");
    // The kind was never set on the item before the insert; reading the row marks it as a file.
    EXPECT_EQ(readUpload->fileItem()->fileFlag(), CFileItem::kKindFile);
    // An upload's target lies on the server, so it is stored and returned with no root added.
    EXPECT_EQ(readUpload->targetPathWithoutName(), "/Apps");
}

TEST_F(CDatabaseWrapperTest, CloudRowsReadAsTheirItemsExceptInTheHistory) {
    ASSERT_TRUE(CDatabaseWrapper::initAppVersion());
    const int64_t drive = CDatabaseWrapper::googleDriveServerID();
    const int64_t box = CDatabaseWrapper::boxServerID();
    // Fields not named here keep the defaults of the row struct. The rows are inserted raw, so the
    // test depends on the reading side alone.
    insertTaskRow(store(), {.mode = 2, .statu = 1, .serverID = drive, .targetName = "doc.pdf",
                            .targetPath = "Documents", .source = "drive-ref/with/slashes", .extra = "folder-1"});
    insertTaskRow(store(), {.mode = 2, .statu = 1, .serverID = box, .targetName = "box.pdf",
                            .targetPath = "Documents", .source = "ignored", .extra = "12345"});
    // Status 7 marks a finished task. This row belongs in the history and must be missing from the
    // task list, which therefore has two entries.
    insertTaskRow(store(), {.mode = 2, .statu = 7, .serverID = drive, .targetName = "old.pdf",
                            .targetPath = "Documents", .source = "drive-ref"});

    auto tasks = CDatabaseWrapper::taskItemList();
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->size(), 2u);
    // The cast pointer does not own the item; the list must outlive it.
    auto* driveItem = dynamic_cast<CGoogleDriveTaskItem*>((*tasks)[0].get());
    ASSERT_TRUE(driveItem);
    EXPECT_EQ(driveItem->targetFolderID(), "folder-1");
    EXPECT_EQ(driveItem->serverType(), "GoogleDrive");
    EXPECT_EQ(driveItem->fileItem()->fileName(), "doc.pdf");
    // A Drive source is a reference and not a path, so its slashes must not split it. The file
    // name comes from the target name instead.
    EXPECT_EQ(driveItem->fileItem()->filePath(), "drive-ref/with/slashes");
    EXPECT_TRUE(std::dynamic_pointer_cast<CGoogleDriveFileItem>(driveItem->fileItem()));
    auto* boxItem = dynamic_cast<CBoxTaskItem*>((*tasks)[1].get());
    ASSERT_TRUE(boxItem);
    EXPECT_EQ(boxItem->targetBoxID(), "12345");
    // For a Box row the source column is not used: the id comes from the extra column and the file
    // path stays unset.
    EXPECT_EQ(boxItem->fileItem()->filePath(), std::nullopt);
    auto boxFile = std::dynamic_pointer_cast<CBoxFileItem>(boxItem->fileItem());
    ASSERT_TRUE(boxFile);
    EXPECT_EQ(boxFile->boxObj(), nullptr);

    auto history = CDatabaseWrapper::historyList();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1u);
    // The history builds plain task items, even for a row whose server is Google Drive, and there
    // the source column is still read as the file path.
    EXPECT_FALSE(dynamic_cast<CGoogleDriveTaskItem*>((*history)[0].get()));
    EXPECT_EQ((*history)[0]->fileItem()->filePath(), "drive-ref");
}

// Each writer changes only its own rows: an update reads back whole, the
// server clear-up keeps the website rows and the built-in ones, and each
// history clear-up removes only its own direction's finished rows.
TEST_F(CDatabaseWrapperTest, WritersChangeOnlyTheirOwnRows) {
    // Ids of the seeded rows, so that a check can name both the row that should change and its
    // neighbours that should not.
    struct Rows {
        int64_t ftp = 0, sftp = 0, ftps = 0, bookmark = 0;
        int64_t downloadDone = 0, uploadDone = 0, downloadOpen = 0, driveOpen = 0;
    };
    const std::string documents = containerRoot() + "/Documents";
    // Builds a fresh store for each case, because a clear-up in one case would otherwise take away
    // rows the next one needs.
    const auto seed = [&] {
        FileManager::removeItem(store());
        EXPECT_TRUE(CDatabaseWrapper::initAppVersion());
        Rows rows;
        for (const char* type : {"FTP", "SFTP", "FTPS"}) {
            CServerItem server;
            server.setServerName(std::string(type) + " one");
            server.setServerType(std::string(type));
            server.setHostURL(std::string("host.example"));
            server.setPassWord(std::string("pw"));
            const int64_t id = CDatabaseWrapper::insertServerItem(server);
            (std::string(type) == "FTP" ? rows.ftp : std::string(type) == "SFTP" ? rows.sftp : rows.ftps) = id;
        }
        CServerItem bookmark;
        bookmark.setServerName(std::string("News"));
        bookmark.setHostURL(std::string("https://news.example/"));
        rows.bookmark = CDatabaseWrapper::insertWebsiteItem(bookmark);
        const int64_t drive = CDatabaseWrapper::googleDriveServerID();
        // Mode 2 is a download and mode 1 an upload. There is one finished row in each direction
        // and two open downloads, so a clear-up that ignored the direction or the status would
        // remove a row too many.
        rows.downloadDone = insertTaskRow(store(), {.mode = 2, .statu = 7, .targetName = "in.bin",
                                                    .targetPath = "Documents", .source = "/remote/in.bin"});
        rows.uploadDone = insertTaskRow(store(), {.mode = 1, .statu = 7, .targetName = "out.bin",
                                                  .targetPath = "/remote", .source = "Documents/out.bin"});
        rows.downloadOpen = insertTaskRow(store(), {.mode = 2, .statu = 3, .targetName = "big.iso",
                                                    .targetPath = "Documents", .source = "/remote/big.iso"});
        rows.driveOpen = insertTaskRow(store(), {.mode = 2, .statu = 1, .serverID = drive, .targetName = "doc.pdf",
                                                 .targetPath = "Documents", .source = "drive-ref", .extra = "f-1"});
        return rows;
    };
    using Tasks = std::vector<std::shared_ptr<CTaskItem>>;
    // A failed read looks like an empty history here, but each check expects one id, so the
    // failure still shows.
    const auto historyIDs = [] {
        std::vector<int64_t> ids;
        for (const auto& item : CDatabaseWrapper::historyList().value_or(Tasks{})) ids.push_back(item->taskID());
        return ids;
    };
    const auto openTaskCount = [] { return CDatabaseWrapper::taskItemList().value_or(Tasks{}).size(); };

    // write makes the one call under test and returns its result; check then reads the store. The
    // checks return void, so ASSERT may be used in them, but it leaves only that check and not the
    // whole test.
    struct Case {
        const char* what;
        std::function<bool(const Rows&)> write;
        std::function<void(const Rows&)> check;
    };
    const Case cases[] = {
        {"updateServerItem: every column, a key path instead of the password",
         [&](const Rows& rows) {
             // A new item and not a loaded one: the update writes what the item holds, so the
             // seeded password must disappear.
             CServerItem server;
             server.setServerID(rows.sftp);
             server.setServerName(std::string("Renamed"));
             server.setServerType(std::string("SFTP"));
             server.setHostURL(std::string("other.example"));
             server.setDefaultPath(std::string("/srv/files"));
             server.setDefaultPort(2222);
             server.setUserName(std::string("bob"));
             server.setKeyPath(documents + "/.KeyFiles/id_ed25519");
             server.setPassPhrase(std::string("phrase"));
             server.setCaPath(std::string("/etc/ca.pem"));
             return CDatabaseWrapper::updateServerItem(server);
         },
         [&](const Rows& rows) {
             auto read = CDatabaseWrapper::selectServerItemByID(rows.sftp);
             ASSERT_TRUE(read);
             EXPECT_EQ(read->serverName(), "Renamed");
             EXPECT_EQ(read->hostURL(), "other.example");
             EXPECT_EQ(read->defaultPath(), "/srv/files");
             EXPECT_EQ(read->defaultPort(), 2222);
             EXPECT_EQ(read->userName(), "bob");
             EXPECT_EQ(read->keyPath(), documents + "/.KeyFiles/id_ed25519");
             EXPECT_EQ(read->passPhrase(), "phrase");
             EXPECT_EQ(read->passWord(), std::nullopt);
             EXPECT_EQ(read->caPath(), "/etc/ca.pem");
             // A neighbouring server must keep its name, which would fail if the update were not
             // limited to one id.
             EXPECT_EQ(CDatabaseWrapper::selectServerItemByID(rows.ftp)->serverName(), "FTP one");
         }},
        {"updateWebsiteItem: name and address, still a bookmark",
         [&](const Rows& rows) {
             CServerItem bookmark;
             bookmark.setServerID(rows.bookmark);
             bookmark.setServerName(std::string("Weather"));
             bookmark.setHostURL(std::string("https://weather.example/today"));
             return CDatabaseWrapper::updateWebsiteItem(bookmark);
         },
         [&](const Rows& rows) {
             auto read = CDatabaseWrapper::selectWebsiteItemByID(rows.bookmark);
             ASSERT_TRUE(read);
             EXPECT_EQ(read->serverName(), "Weather");
             EXPECT_EQ(read->hostURL(), "https://weather.example/today");
             // The item passed to the update had no type, so the wrapper must keep the row a
             // website by itself.
             EXPECT_EQ(read->serverType(), "Website");
             EXPECT_GT(CDatabaseWrapper::downloadHelperServerID(), 0);
         }},
        {"updateTaskItem: a Drive row keeps its service's fields",
         [&](const Rows& rows) {
             auto item = CDatabaseWrapper::selectTaskItemByID(rows.driveOpen);
             auto* drive = dynamic_cast<CGoogleDriveTaskItem*>(item.get());
             // Returning false makes the loop report the case as failed, where going on would
             // dereference null.
             if (!drive) return false;
             drive->setTaskStatu(4);
             drive->setCurrentSize(1000);
             drive->setTotalSize(int64_t(3) << 32);
             drive->setTargetName(std::string("renamed.pdf"));
             drive->setTargetFolderID(std::string("f-2"));
             drive->fileItem()->setFilePath(std::string("drive-ref-2"));
             drive->setErrorMessage(std::string("Timed out"));
             // The object passed is still the Drive item behind a base pointer, and its folder id
             // must reach the row together with the common fields.
             return CDatabaseWrapper::updateTaskItem(*drive);
         },
         [&](const Rows& rows) {
             auto read = CDatabaseWrapper::selectTaskItemByID(rows.driveOpen);
             auto* drive = dynamic_cast<CGoogleDriveTaskItem*>(read.get());
             ASSERT_TRUE(drive);
             EXPECT_EQ(drive->taskStatu(), 4u);
             EXPECT_EQ(drive->currentSize(), 1000);
             EXPECT_EQ(drive->totalSize(), int64_t(3) << 32);
             // The row holds only the relative folder Documents. The new name is joined to it
             // after the root is put back.
             EXPECT_EQ(drive->targetPathWithName(), documents + "/renamed.pdf");
             EXPECT_EQ(drive->targetFolderID(), "f-2");
             EXPECT_EQ(drive->fileItem()->filePath(), "drive-ref-2");
             EXPECT_EQ(drive->errorMessage(), "Timed out");
             EXPECT_EQ(CDatabaseWrapper::selectTaskItemByID(rows.downloadOpen)->targetName(), "big.iso");
         }},
        {"removeAllServerItem: the servers go, bookmarks and built-in rows stay",
         [](const Rows&) { return CDatabaseWrapper::removeAllServerItem(); },
         [&](const Rows& rows) {
             auto servers = CDatabaseWrapper::serverItemList();
             ASSERT_TRUE(servers);
             EXPECT_TRUE(servers->empty());
             EXPECT_TRUE(CDatabaseWrapper::selectWebsiteItemByID(rows.bookmark));
             // Website counts 2 because the download helper and the bookmark share that type; the
             // other services have one built-in row each.
             for (const char* type : {"DropBox", "Website", "GoogleDrive", "Box.net"})
                 EXPECT_EQ(rowsOfType(type), type == std::string("Website") ? 2 : 1) << type;
         }},
        {"clearupDownloadHistoryTaskItem: only the finished download",
         [](const Rows&) { return CDatabaseWrapper::clearupDownloadHistoryTaskItem(); },
         [&](const Rows& rows) {
             EXPECT_EQ(historyIDs(), std::vector<int64_t>{rows.uploadDone});
             // The two open tasks are the plain download and the Drive download. Both have the
             // direction being cleared, so only their status protects them.
             EXPECT_EQ(openTaskCount(), 2u);
         }},
        {"clearupUploadHistoryTaskItem: only the finished upload",
         [](const Rows&) { return CDatabaseWrapper::clearupUploadHistoryTaskItem(); },
         [&](const Rows& rows) {
             EXPECT_EQ(historyIDs(), std::vector<int64_t>{rows.downloadDone});
             EXPECT_EQ(openTaskCount(), 2u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rows rows = seed();
        ASSERT_GT(rows.driveOpen, 0);
        // Confirms that all three servers were seeded, since the clear-up of servers would prove
        // nothing on an empty table.
        ASSERT_EQ(rowsOfType("FTP") + rowsOfType("SFTP") + rowsOfType("FTPS"), 3);
        EXPECT_TRUE(c.write(rows));
        c.check(rows);
    }
}

// Rows of releases that stored absolute paths are cut once; running the
// rewrite again changes nothing.
TEST_F(CDatabaseWrapperTest, RelativePathRewriteNeverCutsTwice) {
    ASSERT_TRUE(CDatabaseWrapper::initAppVersion());
    // A root of another container, different from the current one, so the rewrite cannot work by
    // cutting off today's root.
    const std::string oldRoot = "/var/mobile/Containers/Data/Application/0F8C2A41-6B7D-4E35-9A10-3C5D7E9F1B24";
    const int64_t id = insertTaskRow(store(), {.mode = 2, .targetName = "x", .targetPath = oldRoot + "/Documents/In",
                                               .cachesPath = oldRoot + "/Library/Caches/LocalCaches"});
    // A row that is relative from the start must pass through both rounds unchanged.
    const int64_t relative = insertTaskRow(store(), {.mode = 2, .targetName = "y", .targetPath = "Documents/In"});
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(CDatabaseWrapper::taskTableSwitchToRelativePath());
        for (int64_t row : {id, relative}) {
            EXPECT_EQ(column("SELECT target_path FROM task_tab WHERE task_id = ?", "target_path", {row}).at(0),
                      lineBase64("Documents/In"));
        }
    }
    // Reading joins the relative folder to the current root, so the old container's path is gone
    // from the result.
    EXPECT_EQ(CDatabaseWrapper::selectTaskItemByID(id)->cachesPathWithoutName(),
              containerRoot() + "/Library/Caches/LocalCaches");
}

TEST_F(CDatabaseWrapperTest, OldServerFolderMovesIntoHostConf) {
    const std::string old = caches() + "/server_host_path";
    const std::string hostConf = CHostObject::hostConfPath();
    // With nothing to move the upgrade counts as done and returns true.
    EXPECT_TRUE(CDatabaseWrapper::upgradeHostConfToDocumentDir());  // no old folder

    ASSERT_TRUE(FileManager::createDirectory(old));
    // An empty old folder is also a success, and it is removed so that later starts find nothing
    // to do.
    EXPECT_TRUE(CDatabaseWrapper::upgradeHostConfToDocumentDir());
    EXPECT_FALSE(FileManager::fileExistsAtPath(old));

    ASSERT_TRUE(FileManager::createDirectory(old));
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(FileManager::writeAtomically(old + "/" + name, name));
    // Puts a file of the same name at the destination, so b cannot be moved without overwriting
    // it.
    ASSERT_TRUE(FileManager::writeAtomically(hostConf + "/b", "newer"));
    // The result is false because b stays behind. The conflict must not stop the others: a and c
    // are moved all the same.
    EXPECT_FALSE(CDatabaseWrapper::upgradeHostConfToDocumentDir());
    EXPECT_EQ(FileManager::readTextFile(hostConf + "/a"), "a");
    EXPECT_EQ(FileManager::readTextFile(hostConf + "/c"), "c");
    EXPECT_EQ(FileManager::readTextFile(hostConf + "/b"), "newer");
    EXPECT_EQ(FileManager::readTextFile(old + "/b"), "b");  // kept for the next start
}

TEST_F(CDatabaseWrapperTest, ExecuteSQLRunsInATransactionWithTheTaskTable) {
    // This test does not call initAppVersion itself, so the delete can succeed only if the task
    // table is there by the time the statement runs.
    EXPECT_TRUE(CDatabaseWrapper::executeSQL("DELETE FROM task_tab"));
    EXPECT_TRUE(CDatabaseWrapper::checkTable("task_tab"));
    EXPECT_FALSE(CDatabaseWrapper::executeSQL("DELETE FROM no_such_table"));
}

}  // namespace
