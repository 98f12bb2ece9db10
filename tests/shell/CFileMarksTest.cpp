/*
 * Exercises the marking rules of CFileMarks on the flag words of CFileObject records: toggling one
 * record, toggling a list, counting, collecting and clearing. Records are built from a flag word,
 * and the toggle cases compare the whole word afterwards, so a stray change to the highlight or
 * the file and folder bits fails as well. The lists hold shared pointers, so marks set through
 * CFileMarks show in the test's own list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/CFileObject.h"
#include "shell/CFileMarks.h"

namespace {

constexpr uint64_t kFolder = CFileObject::kFlagFolder, kFile = CFileObject::kFlagFile,
                   kMarked = CFileObject::kFlagSelected, kLit = CFileObject::kFlagHighlighted;

std::shared_ptr<CFileObject> record(uint64_t flags) {
    auto file = std::make_shared<CFileObject>();
    // Later checks compare whole flag words, so a fresh record must end up with these bits and no
    // others.
    file->setFileFlag(flags);
    return file;
}

// One tap on a row's mark button, under each browser's rule.
struct ToggleCase {
    const char* what;
    uint64_t before;
    // Matters for folders only: files toggle with it on or off.
    bool editing;
    // Matters only when the tap sets the mark; unmarking keeps the highlight even when this is
    // true.
    bool markClearsHighlight;
    // The value toggle() returns: false when a folder is refused outside edit mode.
    bool changed;
    uint64_t after;
};

TEST(CFileMarksTest, ToggleMarksFilesAlwaysAndFoldersOnlyInEditMode) {
    const ToggleCase cases[] = {
        {"a file is marked outside edit mode", kFile, false, false, true, kFile | kMarked},
        {"a marked file is unmarked", kFile | kMarked, true, true, true, kFile},
        {"a folder outside edit mode keeps no mark", kFolder, false, true, false, kFolder},
        {"a marked folder outside edit mode stays marked", kFolder | kMarked, false, true, false, kFolder | kMarked},
        {"a folder in edit mode is marked", kFolder, true, false, true, kFolder | kMarked},
        // The local browser's rule: marking clears the highlight...
        {"marking clears the highlight when asked", kFile | kLit, true, true, true, kFile | kMarked},
        // ...the remote table's: it stays.
        {"marking keeps the highlight otherwise", kFile | kLit, true, false, true, kFile | kLit | kMarked},
        {"unmarking leaves the highlight", kFile | kLit | kMarked, true, true, true, kFile | kLit},
    };
    for (const auto& c : cases) {
        auto file = record(c.before);
        EXPECT_EQ(CFileMarks::toggle(*file, c.editing, c.markClearsHighlight), c.changed) << c.what;
        EXPECT_EQ(file->fileFlag(), c.after) << c.what;
    }
}

TEST(CFileMarksTest, SelectAllUnmarksAllWhileAnyIsMarkedElseMarksAllAndClearsHighlights) {
    const CFileMarks::FileList none = {record(kFile | kLit), record(kFolder)};
    // The result tells whether something was marked before the call, so false here goes with
    // marking everything.
    EXPECT_FALSE(CFileMarks::toggleAll(none));
    EXPECT_EQ(none[0]->fileFlag(), kFile | kMarked);
    // Folders are marked too; toggleAll() takes no edit mode.
    EXPECT_EQ(none[1]->fileFlag(), kFolder | kMarked);
    EXPECT_EQ(CFileMarks::count(none), 2);

    // One mark among three records is enough to choose unmarking: the count goes from 1 to 0, not
    // to 3.
    const CFileMarks::FileList one = {record(kFile), record(kFolder | kMarked), record(kFile | kLit)};
    EXPECT_TRUE(CFileMarks::toggleAll(one));
    EXPECT_EQ(CFileMarks::count(one), 0);
    EXPECT_EQ(one[2]->fileFlag(), kFile | kLit) << "unmarking all leaves the highlight";

    EXPECT_FALSE(CFileMarks::toggleAll({})) << "an empty list has nothing marked";
}

TEST(CFileMarksTest, CountAndMarkedFollowListOrderAndTellFolders) {
    const CFileMarks::FileList list = {record(kFile | kMarked), record(kFile), record(kFolder | kMarked)};
    bool folder = false;
    EXPECT_EQ(CFileMarks::count(list, &folder), 2);
    EXPECT_TRUE(folder);
    // Shared pointers compare by address, so these must be the same records in list order, not
    // equal copies.
    EXPECT_EQ(CFileMarks::marked(list), (CFileMarks::FileList{list[0], list[2]}));

    list[2]->removeFileFlag(kMarked);
    // folder is still true from the first call, so count() has to write false rather than leave it
    // alone.
    EXPECT_EQ(CFileMarks::count(list, &folder), 1);
    EXPECT_FALSE(folder) << "only a marked folder counts";

    CFileMarks::clear(list);
    EXPECT_TRUE(CFileMarks::marked(list).empty());
}

}  // namespace
