/*
 * Exercises the folder walk, the copy into tmp/ and the emptying of tmp/ on real files in a
 * temporary container. Each test lays out a small tree with writeFile, calls one CFileUtils
 * function and then reads the disk back, looking at what must stay untouched as well as at the
 * result. Links get special attention, since following one would lead the walk, the copy or the
 * deletion out of the folder it was meant for.
 */
#include "core/CFileUtils.h"

#include "core/CFileObject.h"
#include "platform/services/Container.h"
#include "platform/services/OwnedFolder.h"
#include "support/OpenPause.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so tests compare with text that is not
// empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CFileUtilsTest : public quilltest::TestContainer {
protected:
    std::string tmp() const { return platform::Container::tmpPath(); }
};

TEST_F(CFileUtilsTest, GathersRegularFilesOnlyWithTheFolderNameInFront) {
    const std::string photos = documents() + "/Photos";
    writeFile(photos + "/a.txt", "abc");
    writeFile(photos + "/.hidden", "");
    writeFile(photos + "/2019/b.jpg", "12345");
    fs::create_directories(photos + "/empty");
    // Opening a pipe for reading would block until a writer came, so the walk has to go by the
    // entry's type.
    ASSERT_EQ(mkfifo((photos + "/pipe").c_str(), 0600), 0);
    fs::create_symlink(photos + "/a.txt", photos + "/link.txt");
    // Points at the parent of Photos; a walk that followed it would come back to Photos again and
    // again.
    fs::create_directory_symlink(documents(), photos + "/loop");
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = photos + "/s";
    // A socket path must fit a short fixed array. If the container's path is too long the socket
    // is left out, and the expected list is the same either way.
    if (sockPath.size() < sizeof addr.sun_path) {
        std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    close(sock);

    // The trailing slash must not cost the records the folder name in front of theirs.
    auto records = CFileUtils::getAllFilesUnder(photos + "/");
    std::vector<std::pair<std::string, int64_t>> found;
    for (const auto& r : records) {
        // The folder is the parent of Photos and the name begins with Photos/, so joining the two
        // gives the file's real path.
        EXPECT_EQ(r->stringFilePath(), documents());
        EXPECT_EQ(r->fileFlag(), CFileObject::kFlagFile);
        EXPECT_FALSE(r->modifyTime());
        found.emplace_back(r->stringFileName().value_or(""), r->fileSize().value_or(-1));
    }
    // Directory entries come in no fixed order.
    std::sort(found.begin(), found.end());
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"Photos/.hidden", 0}, {"Photos/2019/b.jpg", 5}, {"Photos/a.txt", 3}};
    EXPECT_EQ(found, expected);
}

TEST_F(CFileUtilsTest, GatheringNothing) {
    EXPECT_TRUE(CFileUtils::getAllFilesUnder(documents() + "/missing").empty());
    fs::create_directories(documents() + "/only/folders/here");
    EXPECT_TRUE(CFileUtils::getAllFilesUnder(documents() + "/only").empty());
}

TEST_F(CFileUtilsTest, CopyToTmpReplacesAnOlderCopy) {
    writeFile(documents() + "/report.pdf", "new");
    // Longer than the new text on purpose: writing over it without cutting it short would leave
    // "new and longer".
    writeFile(tmp() + "/report.pdf", "old and longer");
    auto copy = CFileUtils::copyFileToTmp(documents() + "/report.pdf");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, tmp() + "/report.pdf");
    EXPECT_EQ(readFile(*copy), "new");
    EXPECT_EQ(readFile(documents() + "/report.pdf"), "new");
}

TEST_F(CFileUtilsTest, CopyToTmpFailureAnswersNothing) {
    EXPECT_EQ(CFileUtils::copyFileToTmp(documents() + "/missing.pdf"), std::nullopt);
    EXPECT_FALSE(fs::exists(tmp() + "/missing.pdf"));
}

TEST_F(CFileUtilsTest, CopyToTmpOfTheCopyItselfKeepsIt) {
    // Source and target are the same file here, so removing the older copy first would destroy the
    // only one.
    writeFile(tmp() + "/same.txt", "keep me");
    auto copy = CFileUtils::copyFileToTmp(tmp() + "/same.txt");
    ASSERT_TRUE(copy);
    EXPECT_EQ(readFile(*copy), "keep me");
}

// tmp/ renamed and a link to an outside folder put in its place after the
// copy has checked the folder (while it opens the source): the copy still
// lands in the container's own tmp/, nothing is made or changed outside.
TEST_F(CFileUtilsTest, CopyToTmpNeverFollowsALinkPutInTmpsPlace) {
    writeFile(documents() + "/report.pdf", "the person's file");
    ASSERT_TRUE(CFileUtils::tmpFolder()->ready());
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    writeFile(outside + "/victim.txt", "keep");
    const auto before = quilltest::treeSnapshot(outside);
    const std::string moved = containerRoot() + "/tmp.moved";
    // Swaps tmp/ for a link at the moment the source is opened, between the check of the folder
    // and the writing of the copy.
    quilltest::OpenPause pause(documents() + "/report.pdf", [&] {
        fs::rename(tmp(), moved);
        fs::create_directory_symlink(outside, tmp());
    });
    if (!pause.available()) {
        quilltest::removeTree(outside);
        GTEST_SKIP() << "no fanotify permission events here";
    }
    const auto copy = CFileUtils::copyFileToTmp(documents() + "/report.pdf");
    // Without this the test could pass although the swap never took place.
    EXPECT_TRUE(pause.ran());
    EXPECT_TRUE(copy);
    EXPECT_EQ(quilltest::treeSnapshot(outside), before);
    // The copy followed the folder itself to its new name, not the path that now leads outside.
    EXPECT_EQ(readFile(moved + "/report.pdf"), "the person's file");
    quilltest::removeTree(outside);
}

TEST_F(CFileUtilsTest, ClearTmpEmptiesOurTmpOnly) {
    writeFile(tmp() + "/a.txt", "a");
    writeFile(tmp() + "/sub/b.txt", "b");
    writeFile(documents() + "/keep.txt", "k");
    // Emptying tmp/ must remove this link as an entry; going through it would delete the files in
    // Documents.
    fs::create_directory_symlink(documents(), tmp() + "/docs-link");
    CFileUtils::clearTmpDirectory();
    EXPECT_TRUE(fs::is_empty(tmp()));
    EXPECT_EQ(readFile(documents() + "/keep.txt"), "k");
}

}  // namespace
