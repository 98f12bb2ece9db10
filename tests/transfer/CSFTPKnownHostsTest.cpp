/*
 * Checks the list of remembered host keys, a text file with one line for each address and port.
 * Each table case writes a file, runs one check and compares both the answer and every byte left
 * behind. A new server is added at the end, a known one changes nothing, and a changed hash is
 * refused with the file untouched. The remaining tests separate a missing file, which counts as
 * empty, from one that cannot be used, which accepts nobody.
 */
#include "transfer/CSFTPKnownHosts.h"

#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Answer = CSFTPKnownHosts::Answer;
using namespace std::string_literals;

// Twenty bytes as "XX ", with the closing blank as part of the text. The other hash differs in its
// first byte alone, so a match has to compare from the start.
const std::string kHash = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 ";
const std::string kOtherHash = "FF 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 ";

// Reads in binary so that line ends and zero bytes compare exactly. A missing file and an empty
// one both give "".
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the check reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class CSFTPKnownHostsTest : public quilltest::TestContainer {
protected:
    std::string path() const { return caches() + "/known_hosts"; }
};

struct FileCase {
    const char* name;
    std::string before;  // the file before the check
    std::string address;
    uint64_t port;
    Answer answer;
    std::string after;  // the file after it
};

class CSFTPKnownHostsFileTest : public CSFTPKnownHostsTest, public ::testing::WithParamInterface<FileCase> {};

// Lines that are not entries, or entries of other servers, neither match nor
// get lost; an address cannot pose as another entry.
TEST_P(CSFTPKnownHostsFileTest, ChecksAndKeepsEveryOtherLine) {
    const auto& c = GetParam();
    writeAll(path(), c.before);
    CSFTPKnownHosts hosts(path());
    EXPECT_EQ(hosts.checkHostPortHash(c.address, c.port, kHash), c.answer);
    EXPECT_EQ(readAll(path()), c.after);
    // A changed key is left out because the file still holds the other hash. For an added one, the
    // second check must answer known, which proves that the line just written can be found again,
    // escaped addresses included.
    if (c.answer == Answer::added || c.answer == Answer::known) {
        EXPECT_EQ(hosts.hashForHost(c.address, c.port), kHash);
        EXPECT_EQ(hosts.checkHostPortHash(c.address, c.port, kHash), Answer::known);
    }
}

const std::string kEntry = "10.0.0.1 22 " + kHash + "\n";
// The s suffix keeps the two zero bytes; a plain literal would end at the first. The last line has
// the port "22\r" and another hash, so reading it as port 22 would answer changed where added is
// expected.
const std::string kHostile = "no blanks at all\n\n   \n10.0.0.1\n10.0.0.1 22\n\0\0 22 x\n"s +
                             "10.0.0.1 22\r " + kOtherHash + "\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CSFTPKnownHostsFileTest,
    ::testing::Values(
        FileCase{"EmptyFileGetsItsFirstEntry", "", "10.0.0.1", 22, Answer::added, kEntry},
        FileCase{"SameHashIsKnown", kEntry, "10.0.0.1", 22, Answer::known, kEntry},
        FileCase{"ChangedKeyIsRefusedAndTheFileStays", "10.0.0.1 22 " + kOtherHash + "\n", "10.0.0.1", 22,
                 Answer::changed, "10.0.0.1 22 " + kOtherHash + "\n"},
        FileCase{"AnotherPortIsAnotherServer", "10.0.0.1 2222 " + kOtherHash + "\n", "10.0.0.1", 22, Answer::added,
                 "10.0.0.1 2222 " + kOtherHash + "\n" + kEntry},
        FileCase{"APortThatBeginsAlikeIsAnotherServer", "10.0.0.1 222 " + kOtherHash + "\n", "10.0.0.1", 22,
                 Answer::added, "10.0.0.1 222 " + kOtherHash + "\n" + kEntry},
        FileCase{"LastLineWithoutItsEndIsKept", "other 22 " + kOtherHash, "10.0.0.1", 22, Answer::added,
                 "other 22 " + kOtherHash + "\n" + kEntry},
        FileCase{"HostileLinesAreKeptAndPassedOver", kHostile, "10.0.0.1", 22, Answer::added, kHostile + kEntry},
        FileCase{"AnAddressWithALineEndIsEscaped", kEntry, "evil\n10.0.0.1", 22, Answer::added,
                 kEntry + "evil%0A10.0.0.1 22 " + kHash + "\n"},
        FileCase{"AnAddressWithABlankIsEscaped", "", "10.0.0.1 22", 5, Answer::added,
                 "10.0.0.1%2022 5 " + kHash + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSFTPKnownHostsTest, AMissingFileIsEmptyAndMadeOnFirstContact) {
    CSFTPKnownHosts hosts(path());
    bool readable = false;
    EXPECT_FALSE(hosts.hashForHost("10.0.0.1", 22, &readable));
    // No hash but readable: this is how a caller tells a first contact from a file it cannot read.
    EXPECT_TRUE(readable);
    EXPECT_EQ(hosts.checkHostPortHash("10.0.0.1", 22, kHash), Answer::added);
    EXPECT_EQ(readAll(path()), kEntry);
    // Only the owner may read and write the new file; the mask drops the bits that are not in
    // perms::all.
    EXPECT_EQ(std::filesystem::status(path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file that cannot be read or written accepts nobody (as root too, which
// ignores permission bits).
TEST_F(CSFTPKnownHostsTest, AFileThatCannotBeReadOrWrittenAcceptsNobody) {
    // A folder where the file should be.
    std::filesystem::create_directory(path());
    EXPECT_EQ(CSFTPKnownHosts(path()).checkHostPortHash("10.0.0.1", 22, kHash), Answer::unusable);

    // A file where its folder should be: nothing can be written.
    const std::string blocker = caches() + "/not-a-folder";
    writeAll(blocker, "x");
    EXPECT_EQ(CSFTPKnownHosts(blocker + "/known_hosts").checkHostPortHash("10.0.0.1", 22, kHash), Answer::unusable);
    EXPECT_EQ(readAll(blocker), "x");

    // A file too large to be a list of servers is not read.
    const std::string huge = caches() + "/huge";
    writeAll(huge, kEntry);
    // Growing the file pads it with zero bytes, so the matching entry still stands at its start.
    // Only the size, one byte over the limit, can turn the answer from known to unusable.
    std::filesystem::resize_file(huge, CSFTPKnownHosts::kMaxFileBytes + 1);
    EXPECT_EQ(CSFTPKnownHosts(huge).checkHostPortHash("10.0.0.1", 22, kHash), Answer::unusable);
    EXPECT_EQ(std::filesystem::file_size(huge), CSFTPKnownHosts::kMaxFileBytes + 1);
}

}  // namespace
