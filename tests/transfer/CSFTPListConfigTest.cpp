/*
 * Checks how one line of a remote folder listing becomes a file record or is skipped, without any
 * server. Each case parses a long listing line, passes the result to addFiles with the name the
 * server gave, and looks at what was gathered. The name, the folder path and the exact flags are
 * compared.
 */
#include "SFTPTestSupport.h"

#include "transfer/CSFTPListConfig.h"
#include "transfer/ParseListLine.h"

#include <gtest/gtest.h>

namespace sftptest {
namespace {

// One listing entry. The flag leaves out the remote-listing bit, which the test adds to every
// expected record.
struct EntryCase {
    const char* name;
    std::string line;
    std::string serverName;  // "" when only the long line is known
    bool showHidden;
    std::optional<std::string> expected;  // none: skipped
    uint64_t flag;
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

class CSFTPListConfigEntryTest : public quilltest::TestContainer, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CSFTPListConfigEntryTest, BuildsOrSkipsTheRecord) {
    const auto& c = GetParam();
    auto op = CSFTPConfig::create<CSFTPListConfig>();
    op->setListPath("/remote/dir");
    op->setShowHidden(c.showHidden);
    parse_handle handle;
    // Even the lines of skipped entries must parse, so a skip is the decision of addFiles and not
    // of the parser.
    ASSERT_EQ(parseListLine(handle, c.line.data(), static_cast<int32_t>(c.line.size())), 1) << c.line;
    op->addFiles(handle, c.serverName);
    if (!c.expected) {
        EXPECT_TRUE(op->gatheredFiles().empty());
        return;
    }
    // Stops unless there is exactly one record, since front() on an empty list is undefined.
    ASSERT_EQ(op->gatheredFiles().size(), 1u);
    const auto& f = op->gatheredFiles().front();
    EXPECT_EQ(f->stringFileName(), c.expected);
    EXPECT_EQ(f->stringFilePath(), "/remote/dir");
    EXPECT_EQ(f->fileFlag(), c.flag | CFileObject::kFlagRemoteListing);
}

// The first character gives the type: "-" a file, "d" a folder, "l" a link. Each prefix ends with
// a blank so that a name can be added directly.
const std::string kFile = "-rw-r--r--    1 u g      5 Jan  2  2020 ";
const std::string kDir = "drwxr-xr-x    2 u g   4096 Jan  2  2020 ";
const std::string kLink = "lrwxrwxrwx    1 u g      5 Jan  2  2020 ";

// The "." and ".." cases run with hidden files shown, which proves that the setting does not bring
// them back. A link keeps the name "l" without its target. The byte 0xFF cannot occur in UTF-8, so
// that name is skipped. A name of 1023 bytes is kept whole, while 1024 drops the entry.
INSTANTIATE_TEST_SUITE_P(
    Entries, CSFTPListConfigEntryTest,
    ::testing::Values(EntryCase{"File", kFile + "a.txt", "a.txt", false, "a.txt", CFileObject::kFlagFile},
                      EntryCase{"Folder", kDir + "sub", "sub", false, "sub", CFileObject::kFlagFolder},
                      EntryCase{"LinkIsAFile", kLink + "l -> a.txt", "l", false, "l", CFileObject::kFlagFile},
                      EntryCase{"DotNameHidden", kFile + ".h", ".h", false, std::nullopt, 0},
                      EntryCase{"DotNameShown", kFile + ".h", ".h", true, ".h", CFileObject::kFlagFile},
                      EntryCase{"HiddenPermissions", "----------    1 u g 5 Jan  2  2020 x", "x", false, std::nullopt, 0},
                      EntryCase{"DotAlwaysSkipped", kDir + ".", ".", true, std::nullopt, 0},
                      EntryCase{"DotDotAlwaysSkipped", kDir + "..", "..", true, std::nullopt, 0},
                      EntryCase{"NotUtf8", kFile + "bad\xff", "bad\xff", false, std::nullopt, 0},
                      // The long line shows one name, the server names another
                      // (a line end inside the real name): the real name wins.
                      EntryCase{"RealNameWins", kFile + "line", "line\nfeed", false, "line\nfeed",
                                CFileObject::kFlagFile},
                      EntryCase{"LineNameWithoutServerName", kFile + "only", "", false, "only",
                                CFileObject::kFlagFile},
                      // Too long to keep: skipped, never cut to another name.
                      EntryCase{"OverlongNameSkipped", kFile + std::string(1024, 'n'), std::string(1024, 'n'), false,
                                std::nullopt, 0},
                      EntryCase{"LongestKeptName", kFile + std::string(1023, 'n'), std::string(1023, 'n'), false,
                                std::string(1023, 'n'), CFileObject::kFlagFile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sftptest
