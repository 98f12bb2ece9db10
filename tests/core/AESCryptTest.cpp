/*
 * Checks the file cipher from three sides: round trips through its own two halves, byte-for-byte
 * comparison with files put together by the openssl tool, and refusal of altered files. The tests
 * work on named files in the test container, written and read back through the fixture. A sealed
 * file is the CBC blocks of the zero-filled source, then one fill count byte unless the source
 * length is a multiple of 256, then a 32-byte trailer that lets a key be checked.
 */
#include "core/AESCrypt.h"

#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using platform::FileManager;

namespace {

const std::string kKey = "0123456789abcdefIGNORED";  // only the first 16 bytes count

std::vector<uint8_t> randomBytes(size_t length, unsigned seed) {
    // The generator's sequence is fixed by the standard, so a seed gives the same bytes on each
    // run and a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> out(length);
    for (auto& b : out) b = static_cast<uint8_t>(random());
    return out;
}

class AESCryptTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return documents() + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(FileManager::writeAtomically(path(name), bytes));
    }
    std::vector<uint8_t> read(const std::string& name) const {
        return FileManager::readFile(path(name)).value_or(std::vector<uint8_t>{});
    }
};

TEST_F(AESCryptTest, FilesRoundTripWithTheirLayoutAndKeyCheck) {
    // The lengths sit on both sides of a 16-byte block and of 256, where the count byte comes and
    // goes; 0 leaves a file that is nothing but the trailer.
    for (size_t length : {0, 1, 15, 16, 255, 256, 257, 512, 100000}) {
        SCOPED_TRACE(length);
        const auto plain = randomBytes(length, static_cast<unsigned>(length));
        write("plain", plain);
        ASSERT_TRUE(AESCrypt::AESEncrypyFileToFileWithKey(path("plain"), path("sealed"), kKey));
        const auto sealed = read("sealed");
        // Rounds up to whole blocks: 257 gives 272 and a count of 15, while 16 stays 16 and still
        // carries a count byte, of 0.
        const size_t filled = (length + 15) / 16 * 16;
        const size_t countByte = length % 256 != 0 ? 1 : 0;
        ASSERT_EQ(sealed.size(), filled + countByte + AESCrypt::kTrailerSize);
        if (countByte) {
            EXPECT_EQ(sealed[filled], filled - length);
        }
        EXPECT_EQ(std::vector<uint8_t>(sealed.end() - 16, sealed.end()), std::vector<uint8_t>(16, 0));

        EXPECT_TRUE(AESCrypt::AESKeyMatchFile(kKey, path("sealed")));
        EXPECT_FALSE(AESCrypt::AESKeyMatchFile("another key text", path("sealed")));
        ASSERT_TRUE(AESCrypt::AESDecrypyFileToFileWithKey(path("sealed"), path("opened"), kKey));
        EXPECT_EQ(read("opened"), plain);
    }
}

// The layout is plain AES-128-CBC: the openssl tool enciphers the zero-filled
// source to the same bytes, and the fill count and trailer follow.
TEST_F(AESCryptTest, MatchesTheOpensslTool) {
    const std::string keyHex = platform::TextUtils::hexString(kKey.substr(0, 16));
    auto opensslEncipher = [&](const std::string& in, const std::string& out) {
        // -nopad because the input is already whole blocks; openssl would otherwise add padding of
        // its own. The 32 zero digits are a 16-byte zero start vector.
        const std::string command = "openssl enc -aes-128-cbc -nopad -K " + keyHex + " -iv " + std::string(32, '0') +
                                    " -in '" + path(in) + "' -out '" + path(out) + "'";
        return std::system(command.c_str()) == 0;
    };
    write("check", std::vector<uint8_t>(AESCrypt::kCheckBlock.begin(), AESCrypt::kCheckBlock.end()));
    ASSERT_TRUE(opensslEncipher("check", "check.enc"));
    auto trailer = read("check.enc");
    // The enciphered check block comes first, then zeros up to 32 bytes. It starts from a zero
    // vector and is not chained to the data, so one trailer serves each length below.
    trailer.resize(32, 0);

    for (size_t length : {1, 100, 255, 256, 257, 1000}) {
        SCOPED_TRACE(length);
        const auto plain = randomBytes(length, 7 + static_cast<unsigned>(length));
        auto filled = plain;
        filled.resize((length + 15) / 16 * 16, 0);
        write("plain", plain);
        write("filled", filled);
        ASSERT_TRUE(opensslEncipher("filled", "tool.enc"));
        auto expected = read("tool.enc");
        // For 100 bytes the source is filled to 112 and the count is 12; for 256 nothing is added.
        if (length % 256 != 0) expected.push_back(static_cast<uint8_t>(filled.size() - length));
        expected.insert(expected.end(), trailer.begin(), trailer.end());

        ASSERT_TRUE(AESCrypt::AESEncrypyFileToFileWithKey(path("plain"), path("ours.enc"), kKey));
        EXPECT_EQ(read("ours.enc"), expected);
        // A file built without our encipherer has to open too, so a mistake shared by both halves
        // cannot pass.
        write("tool.full", expected);
        ASSERT_TRUE(AESCrypt::AESDecrypyFileToFileWithKey(path("tool.full"), path("opened"), kKey));
        EXPECT_EQ(read("opened"), plain);
    }
}

TEST_F(AESCryptTest, ShortKeyTextsAreZeroFilled) {
    write("plain", randomBytes(300, 3));
    ASSERT_TRUE(AESCrypt::AESEncrypyFileToFileWithKey(path("plain"), path("sealed"), "abc"));
    EXPECT_TRUE(AESCrypt::AESKeyMatchFile(std::string("abc") + std::string(13, '\0'), path("sealed")));
    EXPECT_FALSE(AESCrypt::AESKeyMatchFile("abd", path("sealed")));
}

// A file that cannot have been written by the encipherer is refused, and no
// output appears (an existing target is left as it was).
TEST_F(AESCryptTest, DamagedFilesAreRefusedWithoutOutput) {
    write("plain", randomBytes(300, 5));
    ASSERT_TRUE(AESCrypt::AESEncrypyFileToFileWithKey(path("plain"), path("sealed"), kKey));
    const auto sealed = read("sealed");  // 304 + 1 + 32 bytes; the fill count at 304
    ASSERT_EQ(sealed.size(), 337u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto withFill = [&](uint8_t fill) {
        auto bytes = sealed;
        bytes[304] = fill;
        return bytes;
    };
    // Without the 32 trailer bytes, the second case leaves 304, which would need a count byte as
    // it is no multiple of 256; the third leaves 306, blocks plus two bytes; the fourth a count
    // with no blocks. A fill is at most 15, so 16 and 255 cannot occur.
    const Case cases[] = {
        {"shorter than the trailer", std::vector<uint8_t>(sealed.begin(), sealed.begin() + 31)},
        {"one byte cut off", std::vector<uint8_t>(sealed.begin(), sealed.end() - 1)},
        {"one byte more", [&] { auto b = sealed; b.push_back(0); return b; }()},
        {"trailer plus a lone count", std::vector<uint8_t>(sealed.end() - 33, sealed.end())},
        {"fill count 16", withFill(16)},
        {"fill count 255", withFill(255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("damaged", c.bytes);
        EXPECT_FALSE(AESCrypt::AESDecrypyFileToFileWithKey(path("damaged"), path("out"), kKey));
        EXPECT_FALSE(FileManager::fileExistsAtPath(path("out")));
        write("kept", {1, 2, 3});
        EXPECT_FALSE(AESCrypt::AESDecrypyFileToFileWithKey(path("damaged"), path("kept"), kKey));
        EXPECT_EQ(read("kept"), (std::vector<uint8_t>{1, 2, 3}));
    }
    EXPECT_FALSE(AESCrypt::AESDecrypyFileToFileWithKey(path("missing"), path("out"), kKey));
    EXPECT_FALSE(AESCrypt::AESEncrypyFileToFileWithKey(path("missing"), path("out"), kKey));
    EXPECT_FALSE(FileManager::fileExistsAtPath(path("out")));
    EXPECT_FALSE(AESCrypt::AESKeyMatchFile(kKey, path("missing")));
}

}  // namespace
