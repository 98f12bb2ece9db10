/*
 * Checks how a file entry behaves with and without an attached Drive resource. With one, its id
 * settles equality and its name gives the stem; without one, the entry falls back on its own file
 * name. No service is involved: resources are built in memory by driveFile and attached with
 * setDriveFile, where null detaches them again.
 */
#include "core/CGoogleDriveFileItem.h"

#include "connectors/GoogleDrive/GoogleDriveFile.h"

#include <gtest/gtest.h>

namespace {

// Fills in just the id and the name and hands the result out as const, so entries can share it.
std::shared_ptr<const GoogleDriveFile> driveFile(const std::string& id, const std::string& name) {
    GoogleDriveFile file;
    file.identifier = id;
    file.name = name;
    return std::make_shared<const GoogleDriveFile>(std::move(file));
}

// Entries that both carry a Drive resource are the same file when their ids
// are, whatever their names; otherwise the names decide.
TEST(CGoogleDriveFileItem, EqualityFollowsTheDriveIdWhenBothHaveOne) {
    struct Case {
        const char* what;
        std::shared_ptr<const GoogleDriveFile> left;
        std::shared_ptr<const GoogleDriveFile> right;
        const char* leftName;
        const char* rightName;
        bool equal;
    };
    const Case cases[] = {
        {"same id, other names", driveFile("a", "x"), driveFile("a", "y"), "x", "y", true},
        {"other ids, same names", driveFile("a", "x"), driveFile("b", "x"), "x", "x", false},
        {"one without a resource, same names", driveFile("a", "x"), nullptr, "x", "x", true},
        {"neither has a resource, other names", nullptr, nullptr, "x", "y", false},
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
        // Equality has to hold in both directions, which matters most when just one side has a
        // resource.
        EXPECT_EQ(right.isEqualTo(left), c.equal);
    }
}

TEST(CGoogleDriveFileItem, StemIsTheDriveNameAndPathsAreIgnored) {
    CGoogleDriveFileItem item;
    // Calls through the base reference show that code knowing only CFileItem also gets the Drive
    // behaviour.
    CFileItem& base = item;
    item.setFileName(std::string("report.pdf"));
    item.setFilePath(std::string("/kept"));
    EXPECT_EQ(base.fileStemName(), "report");
    // For a Drive entry this call changes nothing: the path stays "/kept".
    base.setPathWithName(std::string("/other/report.pdf"));
    EXPECT_EQ(item.filePath(), "/kept");
    const auto resource = driveFile("a", "Quarterly report");
    item.setDriveFile(resource);
    EXPECT_EQ(item.driveFile(), resource);
    // The resource's name is used whole and wins over "report.pdf".
    EXPECT_EQ(base.fileStemName(), "Quarterly report");
    // Dropping the resource gives the entry back its own stem.
    item.setDriveFile(nullptr);
    EXPECT_EQ(base.fileStemName(), "report");
}

}  // namespace
