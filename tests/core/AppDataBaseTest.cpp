/*
 * Exercises the SQLite store through its static readers and writers. Some tests build an old-style
 * store by hand with the support helpers and read it back; others let the writers make it, then
 * look at raw columns as well as the readers' answers. The connection behind accessdb() is kept
 * between calls, so removing the store file, holding a transaction open or linking its folder
 * elsewhere is part of what is tested. Row ids are counted on: the first row of a new table has id
 * 1.
 */
#include "core/AppDataBase.h"

#include "core/CSqliteDatabase.h"
#include "platform/services/FileManager.h"
#include "support/OlderStores.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace quilltest;

class AppDataBaseTest : public TestContainer {
protected:
    std::string store() const { return AppDataBase::pathDatabase(); }
    // Fetches the connection anew on each call, so it also works after the store file was
    // replaced. No connection counts as a test failure and gives no rows; a failed read just gives
    // no rows.
    std::vector<ServerData> servers() {
        auto db = AppDataBase::accessdb();
        EXPECT_TRUE(db);
        if (!db) return {};
        return AppDataBase::loadAppData(*db).value_or(std::vector<ServerData>{});
    }
};

// The password carries the two bytes of a UTF-8 letter, so a reading that handles only ASCII, or
// leaves the row encoded, shows up in the comparisons.
const OldServer kServer{"Home", "/pub", "2121", "FTP", "anna", "s3cret \xC3\xA9", "ftp.example.net"};

// The version mark decides how the server table is read.
TEST_F(AppDataBaseTest, VersionMarkSelectsPlainOrEncodedServerRows) {
    // encoded says how the row is written into the store, versions what the mark claims; the
    // reader sees only the mark, so a wrong choice gives fields that differ from kServer.
    struct Case {
        const char* name;
        std::vector<std::string> versions;
        bool versionTable;
        bool encoded;
    };
    const Case cases[] = {
        {"1.1 reads Base64 and DES", {"1.1"}, true, true},
        {"later versions too", {"2.0"}, true, true},
        {"1.0 reads plain text", {"1.0"}, true, false},
        {"no version row reads plain text", {}, true, false},
        {"no version table reads plain text", {}, false, false},
        {"only the first version row counts", {"1.0", "1.1"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FileManager::removeItem(store());
        createOldestTables(store());
        if (!c.versionTable) runSql(store(), "DROP TABLE VERSIONDATA");
        for (const auto& version : c.versions) runSql(store(), "INSERT INTO VERSIONDATA (VERSION) VALUES (?)", {version});
        insertOldServer(store(), kServer, c.encoded);

        auto rows = servers();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].serverId, "1");
        EXPECT_EQ(rows[0].serverName, kServer.name);
        EXPECT_EQ(rows[0].serverPath, kServer.path);
        EXPECT_EQ(rows[0].serverport, kServer.port);
        EXPECT_EQ(rows[0].serverType, kServer.type);
        EXPECT_EQ(rows[0].userName, kServer.user);
        EXPECT_EQ(rows[0].password, kServer.password);
        EXPECT_EQ(rows[0].serverURL, kServer.url);
    }
}

TEST_F(AppDataBaseTest, UndecodableColumnLosesOnlyItsOwnField) {
    createOldestTables(store());
    runSql(store(), "INSERT INTO VERSIONDATA (VERSION) VALUES ('1.1')");
    // A line break and a blank inside Base64 are read past; "*" is not.
    std::string name = oneLineBase64("A long server name that needs two lines");
    // The later position goes first so that it is not shifted: the line break lands after eight
    // Base64 characters, the blank after four.
    name.insert(8, "\r\n");
    name.insert(4, " ");
    // The password is valid Base64 but decodes to 15 bytes, not a multiple of the 8-byte DES
    // block, so it fails at the second step; the path fails already at the first.
    runSql(store(),
           "INSERT INTO APPDATA (SERVERNAME, SERVERPATH, SERVERPORT, SERVERTYPE, USERNAME, PASSWORD, SERVERURL) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           {name, std::string("*AAA"), oneLineBase64("21"), oneLineBase64("FTP"), oneLineBase64("bob"),
            oneLineBase64("not a DES block"), oneLineBase64("h")});
    auto rows = servers();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serverName, "A long server name that needs two lines");
    EXPECT_EQ(rows[0].serverPath, std::nullopt);
    EXPECT_EQ(rows[0].password, std::nullopt);
    EXPECT_EQ(rows[0].userName, "bob");
    EXPECT_EQ(rows[0].serverURL, "h");
}

TEST_F(AppDataBaseTest, HistoryByDirectionAndMissingBookmarkTable) {
    createOldestTables(store(), /*withWebsite=*/false);
    insertOldServer(store(), kServer, false);
    insertOldHistory(store(), "up.txt", "/old/Documents/up.txt", "upload", "10", "Mar 05, 2024 09:51 PM");
    insertOldHistory(store(), "down.txt", "/old/Documents/down.txt", "download", "20", "Mar 06, 2024 09:51 PM");
    auto db = AppDataBase::accessdb();
    ASSERT_TRUE(db);

    auto uploads = AppDataBase::loadHistoryData(*db, "upload");
    ASSERT_TRUE(uploads);
    ASSERT_EQ(uploads->size(), 1u);
    EXPECT_EQ((*uploads)[0].fileName, "up.txt");
    EXPECT_EQ((*uploads)[0].localPath, "/old/Documents/up.txt");
    EXPECT_EQ((*uploads)[0].loadFileSize(), 10);
    // The direction only selects the rows; it is not copied into the record, so the caller has to
    // remember what it asked for.
    EXPECT_EQ((*uploads)[0].upOrdown, std::nullopt);

    // A missing table is an empty answer, not a failed one, and it does not stop the other tables
    // from loading.
    auto bookmarks = AppDataBase::readWebsiteBookMark(*db);
    ASSERT_TRUE(bookmarks);
    EXPECT_TRUE(bookmarks->empty());
    EXPECT_EQ(AppDataBase::loadAppData(*db)->size(), 1u);
}

// Reading one server by id ignores the version mark; the existence tests
// answer NO without their table.
TEST_F(AppDataBaseTest, ServerByIdIsAlwaysEncodedAndExistenceTests) {
    createOldestTables(store(), /*withWebsite=*/false);
    runSql(store(), "INSERT INTO VERSIONDATA (VERSION) VALUES ('1.0')");
    insertOldServer(store(), kServer, /*encoded=*/true);
    auto db = AppDataBase::accessdb();
    ASSERT_TRUE(db);

    auto byId = AppDataBase::loadAppData(*db, "1");
    ASSERT_TRUE(byId);
    ASSERT_EQ(byId->size(), 1u);
    EXPECT_EQ((*byId)[0].password, kServer.password);
    EXPECT_TRUE(AppDataBase::loadAppData(*db, "2")->empty());

    ServerData server;
    server.serverId = "1";
    EXPECT_TRUE(AppDataBase::isAppExist(*db, server));
    // Compared as one whole value it matches no row. Pasted into the SQL text, the OR would hold
    // for each row and the answer would be true.
    server.serverId = "1' OR '1'='1";
    EXPECT_FALSE(AppDataBase::isAppExist(*db, server));
    WebsiteBookMark bookmark;
    bookmark.markId = "1";
    EXPECT_FALSE(AppDataBase::isExsitWebsiteBookMark(*db, bookmark));
    ProgressData progress;
    progress.progessId = "1";
    EXPECT_FALSE(AppDataBase::isProgressExist(*db, progress));
    EXPECT_TRUE(AppDataBase::loadProgressData(*db, "upload")->empty());
}

TEST_F(AppDataBaseTest, DamagedOrMissingStoreIsNotOpened) {
    // SQLite's default open creates a missing database; asking for the connection here must leave
    // the path empty.
    EXPECT_EQ(AppDataBase::accessdb(), nullptr);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(store()));
    ASSERT_TRUE(platform::FileManager::writeAtomically(store(), std::string(4096, 'x')));
    EXPECT_EQ(AppDataBase::accessdb(), nullptr);
}

// What the writers store reads back through the readers; rows are updated
// by their id or added, and the drop writers remove their tables.
TEST_F(AppDataBaseTest, WritersStoreWhatTheReadersReadBack) {
    // No id means a new row, which gets id 1; the second call names that id and updates it. That
    // is why a single version, 1.1, is found further down.
    ASSERT_TRUE(AppDataBase::saveVersionData(VersionData{std::nullopt, std::string("1.0")}));
    ASSERT_TRUE(AppDataBase::saveVersionData(VersionData{std::string("1"), std::string("1.1")}));
    ServerData server{std::nullopt, std::string("Home \xC3\xA9"), std::string("/pub"), std::string("2121"),
                      std::string("FTP"),  std::string("anna"),           std::string("s3cret"), std::string("ftp.example.net")};
    ASSERT_TRUE(AppDataBase::saveAppData(server));
    server.serverId = "1";
    server.serverName = "Office";
    server.password = std::nullopt;
    ASSERT_TRUE(AppDataBase::saveAppData(server));
    // Stored as the Base64 form with the enciphered password.
    EXPECT_EQ(queryColumn(store(), "SELECT SERVERNAME FROM APPDATA", "SERVERNAME"),
              std::vector<std::string>{oneLineBase64("Office")});
    EXPECT_EQ(queryColumn(store(), "SELECT VERSION FROM VERSIONDATA", "VERSION"), std::vector<std::string>{"1.1"});
    auto rows = servers();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serverName, "Office");
    EXPECT_EQ(rows[0].serverURL, "ftp.example.net");
    EXPECT_EQ(rows[0].password, "") << "a record without a password stores the empty one";

    WebsiteBookMark bookmark{std::nullopt, std::string("Docs"), std::string("https://example.net/")};
    ASSERT_TRUE(AppDataBase::saveWebsiteBookMark(bookmark));
    bookmark.markId = "1";
    bookmark.markName = "Manual";
    ASSERT_TRUE(AppDataBase::saveWebsiteBookMark(bookmark));
    HistoryData upload{std::nullopt, std::string("up.txt"), std::string("1"), std::string("/Documents/up.txt"),
                       std::string("upload"), std::string("10"), std::string("Mar 05, 2024 09:51 PM")};
    ASSERT_TRUE(AppDataBase::saveHistoryData(upload));
    ProgressData progress;
    progress.fileName = "part.bin";
    progress.localPath = "/Documents/part.bin";
    progress.remotePath = "/remote/part.bin";
    progress.upOrdown = "download";
    progress.totalBytes = "99";
    ASSERT_TRUE(AppDataBase::saveProgressData(progress));

    CSqliteDatabase* db = AppDataBase::accessdb();
    ASSERT_TRUE(db);
    auto bookmarks = AppDataBase::readWebsiteBookMark(*db);
    ASSERT_TRUE(bookmarks && bookmarks->size() == 1u);
    EXPECT_EQ((*bookmarks)[0].markName, "Manual");
    EXPECT_EQ((*bookmarks)[0].markLocation, "https://example.net/");
    auto uploads = AppDataBase::loadHistoryData(*db, "upload");
    ASSERT_TRUE(uploads && uploads->size() == 1u);
    EXPECT_EQ((*uploads)[0].fileName, "up.txt");
    EXPECT_EQ((*uploads)[0].localPath, "/Documents/up.txt");
    EXPECT_EQ((*uploads)[0].finishDate, "Mar 05, 2024 09:51 PM");
    auto downloads = AppDataBase::loadProgressData(*db, "download");
    ASSERT_TRUE(downloads && downloads->size() == 1u);
    EXPECT_EQ((*downloads)[0].remotePath, "/remote/part.bin");
    EXPECT_EQ((*downloads)[0].totalBytes, "99");

    // The server and the bookmark still carry id 1 from their updates, which picks the rows to
    // remove.
    ASSERT_TRUE(AppDataBase::DeleteAppData(server));
    ASSERT_TRUE(AppDataBase::DeleteWebsiteBookMark(bookmark));
    ASSERT_TRUE(AppDataBase::DeleteProgressData("1"));
    EXPECT_TRUE(servers().empty());
    EXPECT_TRUE(AppDataBase::readWebsiteBookMark(*db)->empty());
    EXPECT_TRUE(AppDataBase::loadProgressData(*db, "download")->empty());
    // These two drop the whole table, not just the rows, while APPDATA, emptied above, is still
    // there.
    ASSERT_TRUE(AppDataBase::DeleteHistoryData());
    ASSERT_TRUE(AppDataBase::DeleteProgressAllData());
    EXPECT_FALSE(AppDataBase::checkTable("HISTORYDATA"));
    EXPECT_FALSE(AppDataBase::checkTable("PROGRESSDATA"));
    EXPECT_TRUE(AppDataBase::checkTable("APPDATA"));
}

// Values are bound and table names come only from the store's own list.
TEST_F(AppDataBaseTest, NoTextBecomesAStatement) {
    // The quote and bracket would close a value list if the text were spliced into an INSERT, and
    // the rest would drop the table checked below.
    const std::string hostile = "x'); DROP TABLE APPDATA; --";
    ServerData server;
    server.serverName = hostile;
    ASSERT_TRUE(AppDataBase::saveAppData(server));
    ASSERT_TRUE(AppDataBase::saveProgressData(ProgressData{}));
    // Matching nothing still counts as success. The stored row has id 1, so it would go if the
    // text were read as a condition; the count of one below shows that it stays.
    ASSERT_TRUE(AppDataBase::DeleteProgressData("1 OR 1=1"));
    EXPECT_TRUE(AppDataBase::checkTable("APPDATA"));
    EXPECT_EQ(queryColumn(store(), "SELECT PROGRESSID FROM PROGRESSDATA", "PROGRESSID").size(), 1u);
    // sqlite_master exists in every SQLite database, yet checkTable() denies it: the name is held
    // against the store's list, not just against the file.
    for (const char* name : {"APPDATA; DROP TABLE PROGRESSDATA", "sqlite_master", "task_tab", ""}) {
        EXPECT_FALSE(AppDataBase::createTable(name)) << name;
        EXPECT_FALSE(AppDataBase::checkTable(name)) << name;
    }
    EXPECT_TRUE(AppDataBase::checkTable("PROGRESSDATA"));
}

// One connection serves the store for its life; a deleted store is never
// written through it, and a transaction held open makes writers fail whole.
TEST_F(AppDataBaseTest, OneConnectionAndItsTransactions) {
    EXPECT_FALSE(AppDataBase::beginTransaction()) << "no store, nothing to begin on";
    ASSERT_TRUE(AppDataBase::saveVersionData(VersionData{std::nullopt, std::string("1.1")}));
    CSqliteDatabase* first = AppDataBase::accessdb();
    ASSERT_TRUE(first);
    EXPECT_EQ(AppDataBase::accessdb(), first);

    ASSERT_TRUE(AppDataBase::beginTransaction());
    // createTable() joins the transaction already open, while a writer begins one of its own;
    // SQLite does not nest BEGIN, so the writer fails before it stores anything.
    EXPECT_TRUE(AppDataBase::createTable("WEBSITE"));
    EXPECT_FALSE(AppDataBase::saveWebsiteBookMark(WebsiteBookMark{})) << "its own transaction cannot begin";
    // SQLite undoes table creation along with rows, so WEBSITE is gone after the rollback; the
    // same steps ending in commit() keep it.
    EXPECT_TRUE(AppDataBase::rollback());
    EXPECT_FALSE(AppDataBase::checkTable("WEBSITE"));
    ASSERT_TRUE(AppDataBase::beginTransaction());
    EXPECT_TRUE(AppDataBase::createTable("WEBSITE"));
    EXPECT_TRUE(AppDataBase::commit());
    EXPECT_TRUE(AppDataBase::checkTable("WEBSITE"));

    // The conversion deletes the store: readers find none, and a writer makes
    // a new one at the path rather than writing into the deleted file.
    ASSERT_TRUE(platform::FileManager::removeItem(store()));
    // On POSIX systems an open connection would go on using the removed file, so accessdb() has to
    // notice that the path is empty, and must not create a file there itself.
    EXPECT_EQ(AppDataBase::accessdb(), nullptr);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(store()));
    ASSERT_TRUE(AppDataBase::saveVersionData(VersionData{std::nullopt, std::string("2.0")}));
    EXPECT_EQ(queryColumn(store(), "SELECT VERSION FROM VERSIONDATA", "VERSION"), std::vector<std::string>{"2.0"});
}

// Library (or Library/Caches) renamed and a link to a folder outside put in
// its place: the store is never opened through it. The outside store stays
// as it was, and a store is made in a real folder of the container.
TEST_F(AppDataBaseTest, AStoreBehindALinkAboveItsFolderIsNeverOpenedThroughIt) {
    // The two rounds replace the store's own folder and then the folder above it, so a check of
    // the last folder alone would not be enough.
    for (const std::string above : {"Library/Caches", "Library"}) {
        SCOPED_TRACE(above);
        const std::string outside = makeTempFolder("quill-outside");
        ASSERT_FALSE(outside.empty());
        // The outside tree holds a store with one server, at the names the
        // link leads to.
        const std::string outsideCaches = above == "Library" ? outside + "/Caches" : outside;
        std::filesystem::create_directories(outsideCaches);
        createOldestTables(outsideCaches + "/" + AppDataBase::kFileName);
        insertOldServer(outsideCaches + "/" + AppDataBase::kFileName, kServer, false);
        // Taken once the outside store is complete and before any link leads to it, so a later
        // difference comes from the calls under test.
        const auto before = treeSnapshot(outside);

        const std::string place = containerRoot() + "/" + above;
        std::filesystem::create_directories(place);
        std::filesystem::rename(place, place + ".moved");
        std::filesystem::create_directory_symlink(outside, place);

        ServerData server;
        server.serverName = "Work";
        server.serverURL = "ftp.example.org";
        server.serverType = "FTP";
        // The result is not tested here, but servers() expects a connection, so the save must have
        // left a store that opens.
        AppDataBase::saveAppData(server);
        auto rows = servers();
        EXPECT_EQ(treeSnapshot(outside), before) << "nothing outside is touched";
        // The outside server is called Home and the saved one Work, so a row named Home can only
        // have come through the link.
        for (const auto& row : rows) EXPECT_NE(row.serverName, kServer.name) << "the outside store was read";
        EXPECT_FALSE(std::filesystem::is_symlink(place)) << "the link is set aside";

        removeTree(outside);
        // The next round needs a container without any Library. The loop also takes names that
        // merely start with it, such as Library.moved from the second round.
        removeTree(containerRoot() + "/Library");
        for (const auto& entry : std::filesystem::directory_iterator(containerRoot()))
            if (entry.path().filename().string().rfind("Library", 0) == 0) removeTree(entry.path().string());
    }
}

}  // namespace

