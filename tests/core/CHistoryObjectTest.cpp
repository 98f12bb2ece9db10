/*
 * Checks that a history entry keeps its fields through a keyed archive and that its path stays
 * usable. An entry is filled from a finished task or by its setters, archived, decoded and
 * compared; the path tests then ask it for its full path and whether the file is there. The
 * container's root is shared state, and one test moves it between encoding and decoding.
 */
#include "core/CHistoryObject.h"

#include "core/CPathManager.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

// The fields of a finished task that an entry is made from.
struct FinishedTask {
    std::optional<std::string> stringTaskFileName() const { return name; }
    std::optional<std::string> stringTaskFilePath() const { return path; }
    std::optional<platform::Date> finishTime() const { return finish; }
    uint64_t totalSize() const { return size; }
    std::optional<std::string> name, path;
    std::optional<platform::Date> finish;
    uint64_t size = 0;
};

class CHistoryObjectTest : public quilltest::TestContainer {
protected:
    // Null means that no archive was made or that something other than a CHistoryObject came out,
    // so callers assert first.
    static std::shared_ptr<CHistoryObject> roundTrip(const CHistoryObject& entry) {
        auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(entry);
        if (!bytes) return nullptr;
        return std::dynamic_pointer_cast<CHistoryObject>(
            platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHistoryObject::kArchiveClassName}));
    }
};

TEST_F(CHistoryObjectTest, EntryOfAFinishedTaskRoundTrips) {
    // The braces fill the fields in the order of their declaration: name, path, finish, size. The
    // low 32 bits of 6 << 32 are zero, so a size cut to 32 bits would come back as 0.
    FinishedTask task{"report 3.pdf", documents() + "/in", platform::Date(1700000000), uint64_t(6) << 32};
    auto entry = CHistoryObject::initWithTaskObj(task);
    auto back = roundTrip(*entry);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stringFileName(), "report 3.pdf");
    EXPECT_EQ(back->stringFilePath(), documents() + "/in");
    EXPECT_EQ(back->finishTime(), platform::Date(1700000000));
    EXPECT_EQ(back->fileSize(), uint64_t(6) << 32);
}

// A download finished into Documents still points at it after the container moved.
TEST_F(CHistoryObjectTest, FolderFollowsAMovedContainer) {
    CHistoryObject entry;
    entry.setStringFileName("a.txt");
    entry.setStringFilePath(documents());
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(entry);
    ASSERT_TRUE(bytes);
    std::string moved = quilltest::makeTempFolder("quill-moved");
    ASSERT_TRUE(platform::Container::setRoot(moved));
    auto back = std::dynamic_pointer_cast<CHistoryObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHistoryObject::kArchiveClassName}));
    ASSERT_TRUE(back);
    // The entry's folder is Documents itself with nothing below it, which must not be mistaken for
    // an empty folder.
    EXPECT_EQ(back->stringFilePath(), platform::Container::documentsPath());
    // Put back before the moved folder is deleted, so the container does not point at a folder
    // that is gone.
    ASSERT_TRUE(platform::Container::setRoot(containerRoot()));
    quilltest::removeTree(moved);
}

TEST_F(CHistoryObjectTest, EmptyFolderIsNotWrittenAndGivesNoPath) {
    CHistoryObject entry;
    entry.setStringFileName("a.txt");
    entry.setStringFilePath("");
    auto back = roundTrip(entry);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->stringFilePath());
    EXPECT_FALSE(back->finishTime());
    // A size that was never set stays without a value, which is different from a size of 0.
    EXPECT_FALSE(back->fileSize());
    EXPECT_FALSE(back->stringFilePathWithName());
    EXPECT_FALSE(back->isFileExsit());
}

TEST_F(CHistoryObjectTest, PathAndExistence) {
    CHistoryObject entry;
    entry.setStringFileName("a.txt");
    entry.setStringFilePath(documents());
    EXPECT_EQ(entry.stringFilePathWithName(), documents() + "/a.txt");
    EXPECT_FALSE(entry.isFileExsit());
    ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/a.txt", std::string("x")));
    // The same entry answered false before the file was written, so the disk is asked on each call
    // and no answer is kept.
    EXPECT_TRUE(entry.isFileExsit());
    entry.setStringFileName(std::nullopt);
    EXPECT_FALSE(entry.stringFilePathWithName());
    // The file is still on disk, but without a name there is no path to look for.
    EXPECT_FALSE(entry.isFileExsit());
}

}  // namespace
