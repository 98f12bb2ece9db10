#include "core/CTaskItem.h"

#include "core/CBoxTaskItem.h"
#include "core/CGoogleDriveTaskItem.h"
#include "platform/services/FileManager.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <thread>

// The service's item is defined by the Box connector; a stand-in of the same
// name is enough for the entry to carry one.
struct CBoxItem {
    std::string id;
};

namespace {

using platform::FileManager;

class CTaskItemTest : public quilltest::TestContainer {};

TEST_F(CTaskItemTest, ANewItemHasNoRuntimeStateAndAFileEntryOfItsService) {
    CTaskItem plain;
    EXPECT_EQ(plain.targetEncoding(), std::nullopt);
    EXPECT_EQ(plain.wrapper(), nullptr);
    EXPECT_FALSE(plain.needDeleteSourceWhenStop());
    EXPECT_EQ(plain.resumeOffsetSize(), 0);
    ASSERT_TRUE(plain.fileItem());
    EXPECT_FALSE(plain.fileItem()->fileTag().empty());
    EXPECT_FALSE(std::dynamic_pointer_cast<CBoxFileItem>(plain.fileItem()));

    CBoxTaskItem box;
    auto entry = std::dynamic_pointer_cast<CBoxFileItem>(box.fileItem());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->boxObj(), nullptr);
    EXPECT_EQ(box.controllerOperationType(), 0u);
    entry->setBoxObj(std::make_shared<const CBoxItem>(CBoxItem{"9"}));
    EXPECT_EQ(entry->boxObj()->id, "9");
    // The entry is still a file entry: its name and folder work as for any row.
    entry->setPathWithName(std::string("/a/b.txt"));
    EXPECT_EQ(entry->filePath(), "/a");

    CGoogleDriveTaskItem drive;
    EXPECT_EQ(drive.taskTicket(), nullptr);
    EXPECT_EQ(drive.downloadFetcher(), nullptr);
    auto driveEntry = std::dynamic_pointer_cast<CGoogleDriveFileItem>(drive.fileItem());
    ASSERT_TRUE(driveEntry);
    EXPECT_EQ(driveEntry->driveFile(), nullptr);
    EXPECT_FALSE(driveEntry->fileTag().empty());
}

// The partial-download file of a row: where it is made, moved, removed and
// measured. The move never replaces a file at the target.
TEST_F(CTaskItemTest, CacheFileHelpersWorkOnTheRowsPartialFile) {
    enum class Op { Create, Move, Delete, Size };
    struct Case {
        const char* what;
        Op op;
        std::optional<std::string> cacheBytes;   // the partial file, when there is one
        std::optional<std::string> targetBytes;  // a file already at the target
        bool withTarget;                         // the row names its target folder
        int64_t answer;                          // bool answers as 0 or 1
        std::optional<std::string> cacheAfter;
        std::optional<std::string> targetAfter;
    };
    const Case cases[] = {
        {"create: a folderless row gets Caches/LocalCaches and its entry's tag", Op::Create, {}, {}, true, 1, {}, {}},
        {"move: to a free target", Op::Move, "part", {}, true, 1, {}, "part"},
        {"move: an existing target is refused and kept", Op::Move, "part", "older", true, 0, "part", "older"},
        {"move: nothing to move", Op::Move, {}, {}, true, 0, {}, {}},
        {"move: no target folder", Op::Move, "part", {}, false, 0, "part", {}},
        {"delete: the partial file goes", Op::Delete, "part", {}, true, 1, {}, {}},
        {"delete: no partial file is no failure", Op::Delete, {}, {}, true, 1, {}, {}},
        {"size: of the partial file", Op::Size, "12345", {}, true, 5, "12345", {}},
        {"size: no partial file", Op::Size, {}, {}, true, -1, {}, {}},
    };
    const std::string cacheFolder = containerRoot() + "/Library/Caches/LocalCaches";
    const std::string targetFolder = containerRoot() + "/Documents";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTaskItem item;
        item.setTargetName(std::string("got.bin"));
        if (c.withTarget) item.setTargetPathWithoutName(targetFolder);
        if (c.op == Op::Create) item.setCachesPath(std::string());  // an empty folder text counts as none
        const std::string cache = item.createCachesPathWithName();
        EXPECT_EQ(cache, cacheFolder + "/" + item.fileItem()->fileTag());
        EXPECT_TRUE(FileManager::fileExistsAtPath(cacheFolder));
        const std::string target = targetFolder + "/got.bin";
        FileManager::removeItem(cache);
        FileManager::removeItem(target);
        if (c.cacheBytes) {
            ASSERT_TRUE(FileManager::writeAtomically(cache, *c.cacheBytes));
        }
        if (c.targetBytes) {
            ASSERT_TRUE(FileManager::writeAtomically(target, *c.targetBytes));
        }

        int64_t answer = 0;
        switch (c.op) {
            case Op::Create: answer = item.cachesPathWithName() == cache; break;
            case Op::Move: answer = item.moveCachesFileToTargetPath(); break;
            case Op::Delete: answer = item.deleteCachesFile(); break;
            case Op::Size: answer = item.cashesFileSize(); break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(FileManager::readTextFile(cache), c.cacheAfter);
        EXPECT_EQ(FileManager::readTextFile(target), c.targetAfter);
    }
}

TEST_F(CTaskItemTest, RuntimeFieldsHoldWhatTheConnectorSets) {
    CTaskItem item;
    item.setTargetEncoding(std::string("ISO-8859-1"));
    item.setNeedDeleteSourceWhenStop(true);
    item.setResumeOffsetSize(4096);
    EXPECT_EQ(item.targetEncoding(), "ISO-8859-1");
    EXPECT_TRUE(item.needDeleteSourceWhenStop());
    EXPECT_EQ(item.resumeOffsetSize(), 4096);
}

// A worker thread and the main thread share a row: a text read while another
// thread replaces it is always one of the texts written, never a torn one.
TEST_F(CTaskItemTest, AccessorsAreSafeAcrossThreads) {
    CTaskItem item;
    const std::string a(200, 'a');
    const std::string b(300, 'b');
    item.setTargetName(a);
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            item.setTargetName(i % 2 ? a : b);
            item.setCurrentSize(i);
        }
    });
    bool torn = false;
    for (int i = 0; i < 20000 && !torn; ++i) {
        auto name = item.targetName();
        torn = !name || (*name != a && *name != b);
        auto full = item.targetPathWithName();
        (void)full;
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(item.currentSize(), 19999);
}

}  // namespace
