/*
 * Pins down the behaviour of a CFileObject that needs no archive and no thumbnail worker: size and
 * time texts, flags, name parts, the joined path, equality, and the icon and kind chosen from a
 * name. Most tests build a record through the setters, often with the record helper, and compare
 * what the getters derive from it. The joined path is the central value, since equality and
 * thumbnail requests depend on it and both have to cope when it is missing.
 */
#include "core/CFileObject.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::shared_ptr<CFileObject> record(std::optional<std::string> folder, std::optional<std::string> name) {
    auto r = std::make_shared<CFileObject>();
    r->setStringFilePath(std::move(folder));
    r->setStringFileName(std::move(name));
    return r;
}

TEST(CFileObject, SizeTextTable) {
    const double k = 1024.0;
    struct Case { double size; std::optional<std::string> text; };
    // A size moves to the next unit only when it is greater than 1024 of the current one: 1024
    // stays in B, while 1025 / 1024 is about 1.001 and prints as 1.0 K. There is no unit after G,
    // so anything above 1024 G gives no text at all.
    const Case cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {2, "2 B"},
        {1023, "1023 B"},
        {k, "1024 B"},              // a power of 1024 prints in the smaller unit
        {1025, "1.0 K"},
        {1536, "1.5 K"},
        {k * k, "1024.0 K"},
        {k * k + 1, "1.0 M"},
        {1.5 * k * k, "1.5 M"},
        {k * k * k, "1024.0 M"},
        {2.25 * k * k * k, "2.2 G"},
        {k * k * k * k, "1024.0 G"},
        {1.5 * k * k * k * k, std::nullopt},
        {k * k * k * k * k, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileObject::fileSizeStringWithSize(static_cast<float>(c.size)), c.text) << c.size;
}

TEST(CFileObject, SizeTextOfRecordUsesItsSizeOrZero) {
    CFileObject r;
    EXPECT_EQ(r.stringFileSize(), "0 B");
    r.setFileSize(1048577);
    EXPECT_EQ(r.stringFileSize(), "1.0 M");
    // 3 << 40 bytes is 3072 G, past the last size that has a text.
    r.setFileSize(int64_t(3) << 40);
    EXPECT_EQ(r.stringFileSize(), std::nullopt);
}

TEST(CFileObject, NewRecordIsEmpty) {
    CFileObject r;
    EXPECT_FALSE(r.stringFileName());
    EXPECT_FALSE(r.stringFilePath());
    EXPECT_FALSE(r.modifyTime());
    EXPECT_FALSE(r.fileSize());
    EXPECT_EQ(r.fileFlag(), 0u);
    EXPECT_FALSE(r.isImgFile());
    EXPECT_FALSE(r.isVideoFile());
    EXPECT_FALSE(r.loadingThumbnail());
    EXPECT_FALSE(r.stringFilePathWithName());
    EXPECT_FALSE(r.stringModifyTime());
}

TEST(CFileObject, FlagsAddRemoveAndCheckAnyBit) {
    CFileObject r;
    r.addFileFlag(CFileObject::kFlagFile | CFileObject::kFlagSelected);
    // One shared bit is enough: the record has no kFlagFolder, yet the mask matches through
    // kFlagFile.
    EXPECT_TRUE(r.checkFileFlag(CFileObject::kFlagFile | CFileObject::kFlagFolder));
    EXPECT_FALSE(r.checkFileFlag(CFileObject::kFlagFolder));
    r.removeFileFlag(CFileObject::kFlagSelected);
    EXPECT_EQ(r.fileFlag(), CFileObject::kFlagFile);
    CFileObject folder;
    folder.addFileFlag(CFileObject::kFlagFolder);
    EXPECT_TRUE(folder.checkFileFlag(0x60000000));
    CFileObject unarchived;
    unarchived.setFileFlag(CFileObject::kFlagNoArchivedFlag);
    EXPECT_FALSE(unarchived.checkFileFlag(0x60000000));
}

TEST(CFileObject, NameParts) {
    struct Case { std::optional<std::string> name; std::optional<std::string> stem; std::optional<std::string> ext; };
    // The split is at the last dot, and a dot in first place does not start an extension. A name
    // without an extension gives an empty string, while a missing name gives no value; callers can
    // tell the two apart. The extension is lowered in case, the stem is not.
    const Case cases[] = {
        {"archive.tar.gz", "archive.tar", "gz"},
        {".profile", std::nullopt, ""},
        {"README", std::nullopt, ""},
        {"Photo.JPG", "Photo", "jpg"},
        {"Photos/2019/a.jpg", "Photos/2019/a", "jpg"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = record("/x", c.name);
        EXPECT_EQ(r->fileStemName(), c.stem) << c.name.value_or("(nil)");
        EXPECT_EQ(r->fileExtensionName(), c.ext) << c.name.value_or("(nil)");
    }
}

TEST(CFileObject, FullPathJoinsWithOneSlash) {
    EXPECT_EQ(record("/a/b", "c.txt")->stringFilePathWithName(), "/a/b/c.txt");
    EXPECT_EQ(record("/a/b/", "c.txt")->stringFilePathWithName(), "/a/b/c.txt");
    EXPECT_EQ(record("/", "c.txt")->stringFilePathWithName(), "/c.txt");
    EXPECT_EQ(record(std::nullopt, "c.txt")->stringFilePathWithName(), std::nullopt);
}

TEST(CFileObject, EqualityComparesFullPathOnly) {
    auto a = record("/d", "x.txt");
    // The trailing slash disappears in the join, so both records have the path /d/x.txt and count
    // as equal despite the different size, flag and time set below.
    auto b = record("/d/", "x.txt");
    b->setFileSize(5);
    b->setFileFlag(CFileObject::kFlagFolder);
    b->setModifyTimeWithGMT(1000);
    EXPECT_TRUE(a->isEqualTo(*b));
    EXPECT_FALSE(a->isEqualTo(*record("/e", "x.txt")));
    EXPECT_FALSE(a->isEqualTo(*record("/d", "X.txt")));
    auto noFolder = record(std::nullopt, "x.txt");
    // Without a folder there is no full path to compare, so such a record is not equal even to
    // itself. Code that searches a list with isEqualTo cannot find it.
    EXPECT_FALSE(noFolder->isEqualTo(*noFolder));
    EXPECT_FALSE(a->isEqualTo(*noFolder));
}

TEST(CFileObject, IconsAndKinds) {
    struct Case { const char* name; bool folder; const char* icon; bool picture; bool video; };
    // Icon, picture test and video test each go by their own set of extensions, so a change to one
    // does not carry over to the others: webp is a picture without a picture icon, and qt has the
    // video icon without being a video.
    const Case cases[] = {
        {"photo.TIF", false, "pic", false, false},  // the icon counts tif, the picture test does not
        {"a.webp", false, "unsupported", true, false},
        {"a.HEIC", false, "pic", true, false},
        {"song.mp3", false, "mp3", false, false},
        {"clip.m3p", false, "video", false, true},
        {"clip.MOV", false, "mov", false, true},
        {"clip.qt", false, "video", false, false},
        {"Main.java", false, "java", false, false},
        {"deck.ppt", false, "ppt", false, false},
        {"talk.key", false, "keynote", false, false},
        {"page.htm", false, "html", false, false},
        {"README", false, "unsupported", false, false},
        {"Photos.jpg", true, "floder", true, false},
    };
    for (const auto& c : cases) {
        auto r = record("/x", c.name);
        // The folder flag outranks the extension for the icon, but fileIsPicture sees only the
        // name and still says yes to Photos.jpg.
        if (c.folder) r->addFileFlag(CFileObject::kFlagFolder);
        EXPECT_EQ(r->determineFileImageName(), c.icon) << c.name;
        EXPECT_EQ(CFileObject::fileIsPicture(c.name), c.picture) << c.name;
        EXPECT_EQ(CFileObject::fileIsVidoe(c.name), c.video) << c.name;
    }
    EXPECT_EQ(record("/x", std::nullopt)->determineFileImageName(), "unsupported");
}

TEST(CFileObject, ModifyTimeTexts) {
    // The text is written in local time, so the zone is fixed to make the expected string the same
    // on every machine. The setting stays in force for the rest of the process.
    setenv("TZ", "UTC", 1);
    CFileObject r;
    r.setModifyTimeWithGMT(1709675460);  // 2024-03-05 21:51:00 UTC
    EXPECT_EQ(r.stringModifyTime(), "Mar 05, 2024 09:51 PM");
    r.setModifyTimeWithString("2024-03-05T09:41:07");
    ASSERT_TRUE(r.modifyTime());
    EXPECT_DOUBLE_EQ(r.modifyTime()->timeIntervalSince1970(), 1709631667.0);
    // Text in another format clears the time set just before instead of leaving the old one in
    // place.
    r.setModifyTimeWithString("05.03.2024 09:41");
    EXPECT_FALSE(r.modifyTime());
}

TEST(CFileObject, ThumbnailOfARecordWithoutOwnerOrFolderCompletesAtOnce) {
    // A record on the stack has no shared_ptr owner, so no weak reference to it can be handed to a
    // worker. The completion therefore runs inside the call, which is why it is counted without
    // running any loop.
    CFileObject unowned;
    unowned.setStringFilePath("/tmp");
    unowned.setStringFileName("a.png");
    int calls = 0;
    unowned.prepareThumbnailWithCompeletion([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(unowned.loadingThumbnail());
    auto noFolder = std::make_shared<CFileObject>();
    noFolder->setStringFileName("a.png");
    noFolder->prepareThumbnailWithCompeletion([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(noFolder->loadingThumbnail());
}

}  // namespace
