/*
 * Checks a file entry: what it derives from its name, kind and permission bits, and how it turns
 * sizes, dates and icons into text. Tables list inputs beside expected results, with an unset
 * optional meaning that there is no answer, as distinct from an empty string. Tests that touch
 * real files use a container fixture. The icon test also points the main bundle at its own
 * resource folder and resets that at the end.
 */
#include "core/CFileItem.h"

#include "platform/services/Bundle.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Defaults to the file kind because a new entry has kind 0, which counts as neither file, link nor
// folder.
std::unique_ptr<CFileItem> item(std::optional<std::string> name, uint64_t kind = CFileItem::kKindFile) {
    auto i = std::make_unique<CFileItem>();
    i->setFileName(std::move(name));
    i->setFileFlag(kind);
    return i;
}

TEST(CFileItem, NewEntry) {
    CFileItem a, b;
    // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a.fileTag().size(), 36u);
    EXPECT_NE(a.fileTag(), b.fileTag());
    EXPECT_FALSE(a.fileName());
    EXPECT_FALSE(a.filePath());
    EXPECT_FALSE(a.fileDate());
    EXPECT_EQ(a.fileSize(), 0);
    EXPECT_EQ(a.fileFlag(), 0u);
    EXPECT_EQ(a.filePermission(), 0u);
    EXPECT_FALSE(a.isTempFile());
}

TEST(CFileItem, Permissions) {
    struct Case { uint64_t permission; bool download; bool modify; };
    // The value is a set of bits: 1 allows download and 2 allows every change, so 3 allows both.
    // The value 4 has neither bit and allows nothing, which a comparison by size would get wrong.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
    for (const auto& c : cases) {
        CFileItem i;
        i.setFilePermission(c.permission);
        EXPECT_EQ(i.isAllowDownload(), c.download) << c.permission;
        EXPECT_EQ(i.isAllowUpload(), c.modify) << c.permission;
        EXPECT_EQ(i.isAllowDelete(), c.modify) << c.permission;
        EXPECT_EQ(i.isAllowRename(), c.modify) << c.permission;
        EXPECT_EQ(i.isAllowMakeDir(), c.modify) << c.permission;
    }
}

TEST(CFileItem, KindsAndNames) {
    // A link counts as a file as well, so code that needs to tell them apart must ask isLink.
    EXPECT_TRUE(item("a", CFileItem::kKindLink)->isFile());
    EXPECT_TRUE(item("a", CFileItem::kKindLink)->isLink());
    EXPECT_FALSE(item("a", CFileItem::kKindFolder)->isFile());
    EXPECT_TRUE(item("a", CFileItem::kKindFolder)->isDirectory());
    EXPECT_FALSE(item("a", 0)->isFile());

    // ext is lower-cased, while extNoCase keeps the letters as written: Photo.JPG gives jpg and
    // JPG.
    struct Case { std::optional<std::string> name; std::optional<std::string> ext, extNoCase, stem; bool hidden; };
    // The last dot divides the name, so archive.TAR.gz has the stem archive.TAR. A leading dot
    // only hides the file, and a name without an extension has no stem either.
    const Case cases[] = {
        {"archive.TAR.gz", "gz", "gz", "archive.TAR", false},
        {"Photo.JPG", "jpg", "JPG", "Photo", false},
        {".profile", std::nullopt, std::nullopt, std::nullopt, true},
        {"README", std::nullopt, std::nullopt, std::nullopt, false},
        {"", std::nullopt, std::nullopt, std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto i = item(c.name);
        const std::string label = c.name.value_or("(nil)");
        EXPECT_EQ(i->fileExtensionName(), c.ext) << label;
        EXPECT_EQ(i->fileExtensionNameNoCase(), c.extNoCase) << label;
        EXPECT_EQ(i->fileStemName(), c.stem) << label;
        EXPECT_EQ(i->isHiddenFile(), c.hidden) << label;
    }
}

TEST(CFileItem, EqualityByNameOnly) {
    auto a = item("x.txt");
    a->setFilePath("/one");
    auto b = item("x.txt", CFileItem::kKindFolder);
    b->setFilePath("/two");
    b->setFileSize(9);
    // Kind, folder and size all differ here and are ignored; only the name counts, and its case
    // matters.
    EXPECT_TRUE(a->isEqualTo(*b));
    EXPECT_FALSE(a->isEqualTo(*item("X.txt")));
}

TEST(CFileItem, Paths) {
    CFileItem i;
    i.setFileName("c.txt");
    EXPECT_FALSE(i.filePathWithName());
    // Only the folder is taken from the path. The name set earlier stays, so the full path ends in
    // c.txt and not in other.txt.
    i.setPathWithName("/a/b/other.txt");
    EXPECT_EQ(i.filePath(), "/a/b");
    EXPECT_EQ(i.fileName(), "c.txt");
    EXPECT_EQ(i.filePathWithName(), "/a/b/c.txt");
    // A null path leaves the folder as it was.
    i.setPathWithName(std::nullopt);
    EXPECT_EQ(i.filePathWithoutName(), "/a/b");
    // The trailing slash must not be doubled when the name is joined on.
    i.setPathWithoutName("/z/");
    EXPECT_EQ(i.filePathWithName(), "/z/c.txt");
}

TEST(CFileItem, SizeTexts) {
    struct Case { int64_t size; std::optional<std::string> text; };
    // A size moves to the next unit only above 1024, so 1024 is still 1024.0 B and 1025 becomes
    // 1.0 K. G is the last unit: 2 to the 40th is 1024.0 G, and one and a half times that has no
    // text.
    const Case cases[] = {
        {-3, "-3.0 B"}, {0, "0.0 B"}, {1, "1.0 B"}, {2, "2.0 B"}, {512, "512.0 B"}, {1024, "1024.0 B"},
        {1025, "1.0 K"}, {1536, "1.5 K"}, {1048576, "1024.0 K"}, {int64_t(1) << 40, "1024.0 G"},
        {(int64_t(1) << 40) * 3 / 2, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CFileItem::getFileSizeStringWithSize(c.size), c.text) << c.size;
}

class CFileItemFiles : public quilltest::TestContainer {};

TEST_F(CFileItemFiles, SizeOfFileAtPath) {
    const std::string path = documents() + "/f.bin";
    // The temporary stream closes at the end of the statement, so all 1536 bytes are written
    // before the size is read.
    std::ofstream(path) << std::string(1536, 'x');
    EXPECT_EQ(CFileItem::getFileSizeWithPath(path), "1.5 K");
    // A missing file reads as size zero, while a null path gives an empty text.
    EXPECT_EQ(CFileItem::getFileSizeWithPath(documents() + "/missing"), "0.0 B");
    EXPECT_EQ(CFileItem::getFileSizeWithPath(std::nullopt), "");
}

TEST_F(CFileItemFiles, IconsFollowTheTableAndTheResources) {
    const std::string resources = containerRoot() + "/resources";
    std::filesystem::create_directories(resources);
    // This is the only image in the folder. An extension outside the fixed groups is used as an
    // image name if that image exists, so pdf is found and xyz falls back to unsupported.
    std::ofstream(resources + "/pdf.png") << "png";
    platform::Bundle::mainBundle().setResourcesPath(resources);

    struct Case { std::optional<std::string> name; uint64_t kind; std::string icon; };
    const Case cases[] = {
        {"a.TIF", CFileItem::kKindFile, "pic"},
        {"a.cpp", CFileItem::kKindFile, "source"},
        {"a.m3p", CFileItem::kKindFile, "music"},
        {"a.qt", CFileItem::kKindLink, "movie"},  // a link gets a file icon
        {"a.docx", CFileItem::kKindFile, "doc"},
        {"a.pdf", CFileItem::kKindFile, "pdf"},          // the application has that image
        {"a.xyz", CFileItem::kKindFile, "unsupported"},  // it has none of that name
        {"a.jpg", 0, "unsupported"},                     // neither file nor link
        {"README", CFileItem::kKindFile, "unsupported"},
        {"photos.jpg", CFileItem::kKindFolder, "directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(item(c.name, c.kind)->determineFileImageName(), c.icon) << c.name.value_or("(nil)");
    EXPECT_EQ(CFileItem::getFileTypeImageNameWithPathIsDirectory("/x/a.PDF", false), "pdf");
    // Being a directory wins over the extension.
    EXPECT_EQ(CFileItem::getFileTypeImageNameWithPathIsDirectory("/x/a.PDF", true), "directory");
    EXPECT_EQ(CFileItem::getFileTypeImageNameWithPathIsDirectory("/x/noext", false), "unsupported");
    EXPECT_EQ(CFileItem::getFileTypeImageNameWithPathIsDirectory(std::nullopt, false), std::nullopt);
    // The bundle outlives this test, so the path is reset to keep later tests from looking in this
    // container.
    platform::Bundle::mainBundle().setResourcesPath("");
}

TEST(CFileItem, DatesAndMIME) {
    // Set before the first date is parsed, so the expected time does not depend on the machine's
    // zone.
    setenv("TZ", "UTC", 1);
    CFileItem i;
    i.fileDateWithString("2024-03-05T21:51:00");
    ASSERT_TRUE(i.fileDate());
    EXPECT_EQ(i.stringFileDate(), "Mar 05, 2024 09:51 PM");
    // Text that cannot be parsed clears the earlier date and does not leave a stale one.
    i.modifiedDateWithString("yesterday");
    EXPECT_FALSE(i.fileDate());
    EXPECT_FALSE(i.stringFileDate());
    // The type follows from the extension whatever its case; with no extension or an unknown one
    // there is none.
    EXPECT_EQ(item("Doc.PDF")->mimeTypeString(), "application/pdf");
    EXPECT_EQ(item("README")->mimeTypeString(), std::nullopt);
    EXPECT_EQ(item("a.unknownext")->mimeTypeString(), std::nullopt);
}

}  // namespace
