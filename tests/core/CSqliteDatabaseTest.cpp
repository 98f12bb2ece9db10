#include "core/CSqliteDatabase.h"

#include "platform/services/FileManager.h"
#include "support/OpenPause.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

using platform::FileManager;

class CSqliteDatabaseTest : public quilltest::TestContainer {
protected:
    std::string path() const { return caches() + "/test.db"; }

    // A folder outside the container with victims at the names a link put in
    // the place of `above` (a folder on the way to the store) leads the store
    // and its journals to: bytes no store may read, change or remove.
    std::string outsideFor(const std::string& above) {
        const std::string outside = quilltest::makeTempFolder("quill-outside");
        const std::string caches = above == "Library" ? outside + "/Caches" : outside;
        fs::create_directories(caches);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            EXPECT_TRUE(FileManager::writeAtomically(caches + "/test.db" + suffix, std::string("victim bytes")));
        return outside;
    }
    // `above` renamed and a link to `outside` put in its place; answers
    // where the store now lies.
    std::string linkAbove(const std::string& above, const std::string& outside) {
        const std::string place = containerRoot() + "/" + above;
        fs::rename(place, place + ".moved");
        fs::create_directory_symlink(outside, place);
        return containerRoot() + "/" + (above == "Library" ? "Library.moved/Caches" : "Library/Caches.moved") +
               "/test.db";
    }
    // The texts of table t of the store at the path (opened by that path).
    static std::vector<std::string> rowsOf(const std::string& store) {
        std::vector<std::string> texts;
        auto db = CSqliteDatabase::open(store, false);
        if (!db) return texts;
        auto rows = db->prepare("SELECT a FROM t ORDER BY rowid");
        while (rows && rows->step()) texts.push_back(rows->text("a").value_or("NULL"));
        return texts;
    }
};

TEST_F(CSqliteDatabaseTest, FileThatIsNoDatabaseIsRefusedAndLeftAsItIs) {
    const std::string garbage = "this is not a database, but the user's bytes all the same\n";
    ASSERT_TRUE(FileManager::writeAtomically(path(), garbage));
    EXPECT_EQ(CSqliteDatabase::open(path(), true), nullptr);
    EXPECT_EQ(FileManager::readTextFile(path()), garbage);
}

TEST_F(CSqliteDatabaseTest, MissingFileIsMadeOnlyWhenAsked) {
    EXPECT_EQ(CSqliteDatabase::open(path(), false), nullptr);
    EXPECT_FALSE(FileManager::fileExistsAtPath(path()));
    EXPECT_NE(CSqliteDatabase::open(path(), true), nullptr);
    auto attributes = FileManager::attributesOfItem(path());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->permissions, 0600u);  // it may receive passwords
}

TEST_F(CSqliteDatabaseTest, BoundTextsStayDataAndReadBackByColumnName) {
    auto db = CSqliteDatabase::open(path(), true);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, size INTEGER)"));
    const std::string hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db->execute("INSERT INTO t (name, size) VALUES (?, ?)", {hostile, int64_t(1) << 40}));
    EXPECT_EQ(db->lastInsertRowId(), 1);
    ASSERT_TRUE(db->execute("INSERT INTO t (name, size) VALUES (?, ?)", {std::monostate{}, int64_t(0)}));

    auto rows = db->prepare("SELECT size, name FROM t ORDER BY id");
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->step());
    EXPECT_EQ(rows->text("name"), hostile);
    EXPECT_EQ(rows->integer("size"), int64_t(1) << 40);
    ASSERT_TRUE(rows->step());
    EXPECT_EQ(rows->text("name"), std::nullopt);  // NULL
    EXPECT_EQ(rows->text("absent"), std::nullopt);
    EXPECT_FALSE(rows->step());
    EXPECT_FALSE(rows->failed());
    EXPECT_EQ(db->tableExists("t"), true);
}

TEST_F(CSqliteDatabaseTest, WrongNumberOfValuesOrMissingTableDoesNotPrepare) {
    auto db = CSqliteDatabase::open(path(), true);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->prepare("SELECT * FROM nowhere"));
    ASSERT_TRUE(db->execute("CREATE TABLE t (a TEXT)"));
    EXPECT_FALSE(db->prepare("INSERT INTO t (a) VALUES (?)", {}));
    EXPECT_FALSE(db->prepare("INSERT INTO t (a) VALUES (?)", {std::string("1"), std::string("2")}));
}

TEST_F(CSqliteDatabaseTest, TransactionRollsBackUnlessCommitted) {
    auto db = CSqliteDatabase::open(path(), true);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE t (a TEXT)"));
    {
        CSqliteDatabase::Transaction transaction(*db);
        ASSERT_TRUE(transaction.began());
        ASSERT_TRUE(db->execute("INSERT INTO t (a) VALUES ('dropped')"));
    }
    {
        CSqliteDatabase::Transaction transaction(*db);
        ASSERT_TRUE(db->execute("INSERT INTO t (a) VALUES ('kept')"));
        EXPECT_TRUE(transaction.commit());
    }
    auto rows = db->prepare("SELECT a FROM t");
    ASSERT_TRUE(rows && rows->step());
    EXPECT_EQ(rows->text("a"), "kept");
    EXPECT_FALSE(rows->step());
}

// A link at the store's own name (to a store outside, or to a name not yet
// there) is never opened nor made through, whether or not the store may be
// made.
TEST_F(CSqliteDatabaseTest, ALinkAtTheStoresNameIsNeverOpenedThrough) {
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    ASSERT_TRUE(CSqliteDatabase::open(outside + "/store.db", true));
    for (const std::string& target : {outside + "/store.db", outside + "/absent.db"}) {
        for (const bool create : {false, true}) {
            SCOPED_TRACE(target + (create ? ", made when missing" : ""));
            fs::create_symlink(target, path());
            const auto before = quilltest::treeSnapshot(outside);
            EXPECT_EQ(CSqliteDatabase::open(path(), create), nullptr);
            EXPECT_TRUE(quilltest::treeSnapshot(outside) == before) << "something outside was touched";
            EXPECT_TRUE(fs::is_symlink(path()));
            fs::remove(path());
        }
    }
    quilltest::removeTree(outside);
}

// Library (or Library/Caches) renamed and a link to a folder outside put in
// its place while the store is open: the next write transaction (which makes
// its journal beside the store by name) keeps to the store's own folder, in
// either journal mode, and never reads, makes or removes anything outside.
TEST_F(CSqliteDatabaseTest, ALinkPutAboveAnOpenStoreLeadsNoneOfItsWritesOut) {
    for (const std::string above : {"Library/Caches", "Library"}) {
        for (const std::string mode : {"DELETE", "WAL"}) {
            SCOPED_TRACE(above + ", journal mode " + mode);
            auto db = CSqliteDatabase::open(path(), true);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->execute("PRAGMA journal_mode = " + mode));
            ASSERT_TRUE(db->execute("CREATE TABLE t (a TEXT)"));
            ASSERT_TRUE(db->execute("INSERT INTO t (a) VALUES ('before')"));
            const std::string outside = outsideFor(above);
            const auto before = quilltest::treeSnapshot(outside);
            const std::string moved = linkAbove(above, outside);

            {
                CSqliteDatabase::Transaction transaction(*db);
                EXPECT_TRUE(transaction.began());
                EXPECT_TRUE(db->execute("INSERT INTO t (a) VALUES ('after')"));
                EXPECT_TRUE(transaction.commit());
            }
            db.reset();
            // (compared whole: a difference would print the journals' bytes)
            EXPECT_TRUE(quilltest::treeSnapshot(outside) == before) << "something outside was touched";
            EXPECT_EQ(rowsOf(moved), (std::vector<std::string>{"before", "after"})) << "the write reached the store";

            quilltest::removeTree(outside);
            fs::remove(containerRoot() + "/" + above);
            quilltest::removeTree(containerRoot() + "/Library");
            quilltest::removeTree(containerRoot() + "/Library.moved");
            fs::create_directories(caches());
        }
    }
}

// The same link put in place at the very moment SQLite opens the store,
// after the folder was reached from the root: the store opened is the
// container's, and its reading (which looks for a journal left beside it)
// and writing never go through the link.
TEST_F(CSqliteDatabaseTest, ALinkPutAboveTheStoreAsItIsOpenedIsNeverFollowed) {
    {
        auto db = CSqliteDatabase::open(path(), true);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute("CREATE TABLE t (a TEXT)"));
        ASSERT_TRUE(db->execute("INSERT INTO t (a) VALUES ('kept')"));
    }
    const std::string outside = outsideFor("Library/Caches");
    const auto before = quilltest::treeSnapshot(outside);
    std::string moved;
    quilltest::OpenPause pause(path(), [&] { moved = linkAbove("Library/Caches", outside); });
    if (!pause.available()) {
        quilltest::removeTree(outside);
        GTEST_SKIP() << "no fanotify permission events here";
    }
    auto db = CSqliteDatabase::open(path(), false);
    ASSERT_TRUE(pause.ran());
    EXPECT_TRUE(quilltest::treeSnapshot(outside) == before) << "the opening touched something outside";
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->execute("INSERT INTO t (a) VALUES ('added')"));
    db.reset();
    EXPECT_TRUE(quilltest::treeSnapshot(outside) == before) << "the write touched something outside";
    EXPECT_EQ(rowsOf(moved), (std::vector<std::string>{"kept", "added"}));
    quilltest::removeTree(outside);
}

}  // namespace
