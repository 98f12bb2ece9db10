#include "core/CSqliteDatabase.h"

#include "platform/services/FileManager.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using platform::FileManager;

class CSqliteDatabaseTest : public quilltest::TestContainer {
protected:
    std::string path() const { return caches() + "/test.db"; }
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

}  // namespace
