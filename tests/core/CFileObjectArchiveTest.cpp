/*
 * Checks what a CFileObject keeps when it goes through a keyed archive and back. Whole records
 * pass through roundTrip, which encodes an object and decodes the bytes again; PartialRecord feeds
 * the same path with hand-picked keys to show how missing or mistyped ones are read. The
 * container's root is shared state that affects how a folder is decoded, so one test changes it
 * between the two steps.
 */
#include "core/CFileObject.h"

#include "platform/services/Container.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const std::set<std::string> kAllowed = {CFileObject::kArchiveClassName};

// Gives null when archiving yields no bytes or the decoded object is not a CFileObject, so tests
// assert on the result before using it.
std::shared_ptr<CFileObject> roundTrip(const platform::Archivable& object) {
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(object);
    if (!bytes) return nullptr;
    return std::dynamic_pointer_cast<CFileObject>(platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, kAllowed));
}

// Writes an archive under the file record's class name with only the keys the
// test chooses, as older or foreign writers do.
class PartialRecord : public platform::Archivable {
public:
    explicit PartialRecord(std::function<void(platform::KeyedArchiver&)> write) : write_(std::move(write)) {}
    std::string archiveClassName() const override { return CFileObject::kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override { write_(coder); }
    void initWithCoder(const platform::KeyedUnarchiver&) override {}

private:
    std::function<void(platform::KeyedArchiver&)> write_;
};

using CFileObjectArchiveTest = quilltest::TestContainer;

TEST_F(CFileObjectArchiveTest, RoundTripKeepsEveryArchivedField) {
    CFileObject r;
    r.setStringFileName("a b.txt");
    r.setStringFilePath(documents() + "/sub");
    r.setModifyTimeWithGMT(1709675460);
    // The low 32 bits of 5 << 40 are all zero, so a size cut to 32 bits would come back as 0.
    r.setFileSize(int64_t(5) << 40);
    r.setFileFlag(CFileObject::kFlagFile | CFileObject::kFlagExportCopy | (uint64_t(1) << 63));
    r.setIsImgFile(true);
    auto back = roundTrip(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stringFileName(), "a b.txt");
    EXPECT_EQ(back->stringFilePath(), documents() + "/sub");
    ASSERT_TRUE(back->modifyTime());
    EXPECT_DOUBLE_EQ(back->modifyTime()->timeIntervalSince1970(), 1709675460);
    EXPECT_EQ(back->fileSize(), int64_t(5) << 40);
    EXPECT_EQ(back->fileFlag(), r.fileFlag());
    // The mark was set to true before archiving, so false here shows that the archive does not
    // carry it.
    EXPECT_FALSE(back->isImgFile());
}

TEST_F(CFileObjectArchiveTest, FolderIsStoredRelativeAndFollowsTheContainer) {
    CFileObject r;
    r.setStringFileName("a.txt");
    r.setStringFilePath(documents() + "/sub");
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(r);
    ASSERT_TRUE(bytes);
    const std::string moved = quilltest::makeTempFolder("quill-moved");
    // The bytes were made under the old root and are decoded under this one; an absolute path in
    // the archive would still name the old folder.
    ASSERT_TRUE(platform::Container::setRoot(moved));
    auto back = std::dynamic_pointer_cast<CFileObject>(platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, kAllowed));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stringFilePath(), moved + "/Documents/sub");
    quilltest::removeTree(moved);
}

TEST_F(CFileObjectArchiveTest, RemoteFolderComesBackUnchanged) {
    CFileObject r;
    r.setStringFileName("x.iso");
    r.setStringFilePath("/pub/mirror");
    auto back = roundTrip(r);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stringFilePathWithName(), "/pub/mirror/x.iso");
}

TEST_F(CFileObjectArchiveTest, EmptyAndMissingFields) {
    CFileObject empty;
    // An empty folder comes back as no value, just like one that was never set.
    empty.setStringFilePath("");
    auto back = roundTrip(empty);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->stringFilePath());
    EXPECT_FALSE(back->stringFilePathWithName());
    EXPECT_FALSE(back->stringFileName());
    EXPECT_FALSE(back->modifyTime());
    EXPECT_FALSE(back->fileSize());
    EXPECT_EQ(back->fileFlag(), 0u);
}

TEST_F(CFileObjectArchiveTest, ArchiveWithoutOrWithBadKeys) {
    struct Case {
        const char* what;
        std::function<void(platform::KeyedArchiver&)> write;
        uint64_t flag;
        std::optional<int64_t> size;
    };
    const Case cases[] = {
        {"no keys", [](platform::KeyedArchiver&) {}, CFileObject::kFlagNoArchivedFlag, std::nullopt},
        {"name only", [](platform::KeyedArchiver& c) { c.encodeString("kStringFileName", "n"); },
         CFileObject::kFlagNoArchivedFlag, std::nullopt},
        {"flag as text",
         [](platform::KeyedArchiver& c) {
             // 536870912 is 0x20000000 in decimal, which the last row accepts as a number; as text
             // it must count as absent, and so must the size.
             c.encodeString("kFileFlag", "536870912");
             c.encodeString("kFileSize", "12");
         },
         CFileObject::kFlagNoArchivedFlag, std::nullopt},
        {"size as real", [](platform::KeyedArchiver& c) {
             // A real is still a number, so 42.0 is read as the size 42.
             c.encodeValue("kFileSize", platform::PlistValue(42.0));
             c.encodeInt64("kFileFlag", 0x20000000);
         },
         0x20000000, 42},
    };
    for (const auto& c : cases) {
        auto back = roundTrip(PartialRecord(c.write));
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->fileFlag(), c.flag) << c.what;
        // This bites only in rows that expect kFlagNoArchivedFlag, whose value must share no bit
        // with 0x60000000. In the last row the second half is false, so the check passes although
        // 0x20000000 lies in the mask.
        EXPECT_FALSE(back->checkFileFlag(0x60000000) && c.flag == CFileObject::kFlagNoArchivedFlag) << c.what;
        EXPECT_EQ(back->fileSize(), c.size) << c.what;
        EXPECT_FALSE(back->stringFilePath()) << c.what;
    }
}

}  // namespace
