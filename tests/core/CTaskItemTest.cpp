#include "core/CTaskItem.h"

#include "core/CBoxTaskItem.h"
#include "core/CGoogleDriveTaskItem.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <thread>

// The service's item is defined by the Box connector; a stand-in of the same
// name is enough for the entry to carry one.
struct CBoxItem {
    std::string id;
};

namespace {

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
