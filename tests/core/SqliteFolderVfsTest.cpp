#include "core/SqliteFolderVfs.h"

#include <gtest/gtest.h>

namespace {

// Only a plain name directly in a held folder keeps its form; anything else
// is named as SQLite's own file system names it (its links resolved, and so
// refused for a store that must not follow one).
TEST(SqliteFolderVfsTest, OnlyAPlainNameInAHeldFolderKeepsItsForm) {
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"/proc/self/fd/7/appData", true},
        {"/proc/self/fd/123/Quillmere.db", true},
        {"/proc/self/fd/7/", false},
        {"/proc/self/fd/7/.", false},
        {"/proc/self/fd/7/..", false},
        {"/proc/self/fd/7/../appData", false},
        {"/proc/self/fd/7/sub/appData", false},
        {"/proc/self/fd//appData", false},
        {"/proc/self/fd/x/appData", false},
        {"/proc/self/fd/-1/appData", false},
        {"/proc/self/fd/1234567890/appData", false},
        {"/proc/1/fd/7/appData", false},
        {"proc/self/fd/7/appData", false},
        {"/tmp/appData", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SqliteFolderVfs::isFolderFileName(c.name), c.kept) << c.name;
    EXPECT_TRUE(SqliteFolderVfs::isFolderFileName(SqliteFolderVfs::fileName(42, "appData")));
    EXPECT_NE(SqliteFolderVfs::name(), nullptr);
}

}  // namespace
