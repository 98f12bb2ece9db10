#include "connectors/GoogleDrive/CGoogleDriveFileItem.h"

#include <gtest/gtest.h>

namespace {

std::optional<GoogleDriveFile> driveFile(const std::string& id, const std::string& name) {
    GoogleDriveFile file;
    file.identifier = id;
    file.name = name;
    return file;
}

// Entries that both carry a Drive resource are the same file when their ids
// are, whatever their names; otherwise the names decide.
TEST(CGoogleDriveFileItem, EqualityFollowsTheDriveIdWhenBothHaveOne) {
    struct Case {
        const char* what;
        std::optional<GoogleDriveFile> left;
        std::optional<GoogleDriveFile> right;
        const char* leftName;
        const char* rightName;
        bool equal;
    };
    const Case cases[] = {
        {"same id, other names", driveFile("a", "x"), driveFile("a", "y"), "x", "y", true},
        {"other ids, same names", driveFile("a", "x"), driveFile("b", "x"), "x", "x", false},
        {"one without a resource, same names", driveFile("a", "x"), std::nullopt, "x", "x", true},
        {"neither has a resource, other names", std::nullopt, std::nullopt, "x", "y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGoogleDriveFileItem left;
        CGoogleDriveFileItem right;
        left.setDriveFile(c.left);
        right.setDriveFile(c.right);
        left.setFileName(std::string(c.leftName));
        right.setFileName(std::string(c.rightName));
        EXPECT_EQ(left.isEqualTo(right), c.equal);
        EXPECT_EQ(right.isEqualTo(left), c.equal);
    }
}

TEST(CGoogleDriveFileItem, StemIsTheDriveNameAndPathsAreIgnored) {
    CGoogleDriveFileItem item;
    CFileItem& base = item;
    item.setFileName(std::string("report.pdf"));
    item.setFilePath(std::string("/kept"));
    EXPECT_EQ(base.fileStemName(), "report");
    base.setPathWithName(std::string("/other/report.pdf"));
    EXPECT_EQ(item.filePath(), "/kept");
    item.setDriveFile(driveFile("a", "Quarterly report"));
    EXPECT_EQ(base.fileStemName(), "Quarterly report");
}

}  // namespace
