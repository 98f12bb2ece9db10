#include "core/AppDataBase.h"

#include "core/CSqliteDatabase.h"
#include "platform/services/FileManager.h"
#include "support/OlderStores.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using namespace quilltest;

class AppDataBaseTest : public TestContainer {
protected:
    std::string store() const { return AppDataBase::pathDatabase(); }
    std::vector<ServerData> servers() {
        auto db = AppDataBase::accessdb();
        EXPECT_TRUE(db);
        if (!db) return {};
        return AppDataBase::loadAppData(*db).value_or(std::vector<ServerData>{});
    }
};

const OldServer kServer{"Home", "/pub", "2121", "FTP", "anna", "s3cret \xC3\xA9", "ftp.example.net"};

// The version mark decides how the server table is read.
TEST_F(AppDataBaseTest, VersionMarkSelectsPlainOrEncodedServerRows) {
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
    name.insert(8, "\r\n");
    name.insert(4, " ");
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
    EXPECT_EQ((*uploads)[0].upOrdown, std::nullopt);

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
    EXPECT_EQ(AppDataBase::accessdb(), nullptr);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(store()));
    ASSERT_TRUE(platform::FileManager::writeAtomically(store(), std::string(4096, 'x')));
    EXPECT_EQ(AppDataBase::accessdb(), nullptr);
}

}  // namespace
