/*
 * Checks the DES helpers and the Base64 text form in which enciphered values are stored. Plain
 * text is enciphered under a key text, turned into Base64 and compared with the openssl tool's
 * output, or decoded and deciphered back to the same bytes. Further tests fix the padding, the use
 * of the key bytes, the refusal of malformed input and the changeable key text.
 */
#include "core/DES_Crypt.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class DES_CryptTest : public quilltest::TestContainer {
protected:
    // What the openssl command-line tool makes of the plain text under the
    // 8 key bytes (hexadecimal), as Base64 on one line.
    std::string opensslBase64(const std::string& plain, const std::string& keyHex) {
        // The plain text goes through a file, so its bytes need no shell quoting; only the path
        // stands in the command.
        std::string input = platform::TextUtils::pathByAppendingComponent(platform::Container::tmpPath(), "plain");
        EXPECT_TRUE(platform::FileManager::writeAtomically(input, std::string_view(plain)));
        // With -K the key bytes are used as given, with no derivation from a password. Single DES
        // sits in OpenSSL's legacy provider, and naming a provider stops the default one from
        // loading by itself, so both are named.
        std::string command = "openssl enc -des-ecb -K " + keyHex +
                              " -nosalt -provider legacy -provider default -base64 -A -in '" + input + "'";
        FILE* pipe = popen(command.c_str(), "r");
        // This text is no Base64, so the comparison in the test fails visibly.
        if (!pipe) return "(openssl did not start)";
        std::string out;
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        // pclose waits for the tool and gives its exit status; a refused option or key shows up
        // here.
        int status = pclose(pipe);
        EXPECT_EQ(status, 0) << command;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    // Builds the 8 key bytes as the helper under test is expected to: longer texts are cut,
    // shorter ones filled with zeros. "abc" gives 6162630000000000.
    static std::string keyHex(const std::string& keyText) {
        std::string hex;
        char digits[3];
        for (size_t i = 0; i < 8; ++i) {
            // Without the unsigned cast a byte such as 0xC3 could be sign-extended to ffffffc3 and
            // be cut to "ff" in the buffer.
            unsigned char c = i < keyText.size() ? static_cast<unsigned char>(keyText[i]) : 0;
            std::snprintf(digits, sizeof digits, "%02x", c);
            hex += digits;
        }
        return hex;
    }

    static std::string storedForm(const std::string& plain, const std::string& keyText) {
        auto enciphered = DES_Crypt::DESEncryptWithKey(bytesOf(plain), keyText);
        return enciphered ? DES_Crypt::base64EncodedStringFrom(*enciphered) : "(failed)";
    }
};

// The stored form must be what any DES implementation makes of it, so that
// values written elsewhere stay readable.
TEST_F(DES_CryptTest, MatchesTheOpensslTool) {
    struct Case {
        std::string plain;
        std::string keyText;
    };
    // The plain texts cover a part block, exactly one block and more than one block; the key texts
    // cover cutting and filling.
    const Case cases[] = {
        {"YES", DES_Crypt::keyText()},
        {"8 bytes!", DES_Crypt::keyText()},
        {"p\xC3\xA4ssw\xC3\xB6rd 1234", "another key text of 26 ch"},
        {"short key", "abc"},  // filled up with zero bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(storedForm(c.plain, c.keyText), opensslBase64(c.plain, keyHex(c.keyText)));
    }
}

TEST_F(DES_CryptTest, LengthsAndRoundTrip) {
    auto yes = DES_Crypt::DESEncryptWithKey(bytesOf("YES"), DES_Crypt::keyText());
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->size(), 8u);
    // Base64 writes 4 characters for every 3 bytes begun: 8 bytes make 3 groups, so 12 characters.
    EXPECT_EQ(DES_Crypt::base64EncodedStringFrom(*yes).size(), 12u);

    for (size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 100u}) {
        SCOPED_TRACE(length);
        Bytes plain(length);
        // Multiples of 37 cut to a byte give non-text data, including a zero byte at the start.
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 37);
        auto enciphered = DES_Crypt::DESEncryptWithKey(plain, "key");
        ASSERT_TRUE(enciphered);
        // Padding is added even to a full block: 7 bytes give 8, 8 give 16, 100 give 104, and
        // empty input gives one block.
        EXPECT_EQ(enciphered->size(), (length / 8 + 1) * 8);
        auto stored = DES_Crypt::base64EncodedStringFrom(*enciphered);
        auto back = DES_Crypt::DESDecryptWithKey(*DES_Crypt::dataWithBase64EncodedString(stored), "key");
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, plain);
    }
}

TEST_F(DES_CryptTest, OnlyTheFirstEightKeyBytesCount) {
    EXPECT_EQ(storedForm("1234", "ABCDEFGH-one"), storedForm("1234", "ABCDEFGH-two"));
    // The explicit length 8 keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(storedForm("1234", "abc"), storedForm("1234", std::string("abc\0\0\0\0\0", 8)));
    // H is 0x48 and X is 0x58. DES ignores the lowest bit of each key byte, so a pair such as H
    // and I (0x49) would give equal results and could not serve here.
    EXPECT_NE(storedForm("1234", "ABCDEFGH"), storedForm("1234", "ABCDEFGX"));
}

TEST_F(DES_CryptTest, BadCipherTextGivesNothing) {
    // In ECB the first block of "ABCDEFG\0" + padding deciphers on its own to
    // a block ending in a zero byte: a wrong padding.
    auto two = DES_Crypt::DESEncryptWithKey(Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}, "k");
    ASSERT_TRUE(two);
    // Eight data bytes encipher to 16, the second block being pure padding; this takes the first
    // block alone.
    Bytes first(two->begin(), two->begin() + 8);
    EXPECT_FALSE(DES_Crypt::DESDecryptWithKey(first, "k"));
    // Seven bytes are no whole block, and empty input lacks the padding block that even an empty
    // plain text gets.
    EXPECT_FALSE(DES_Crypt::DESDecryptWithKey(Bytes(7, 1), "k"));
    EXPECT_FALSE(DES_Crypt::DESDecryptWithKey(Bytes{}, "k"));
}

TEST_F(DES_CryptTest, Base64) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DES_Crypt::base64EncodedStringFrom(bytesOf(c.bytes)), c.text);
        EXPECT_EQ(DES_Crypt::dataWithBase64EncodedString(c.text), bytesOf(c.bytes));
    }
    // Decoding reads past whitespace and "=" wherever they stand.
    EXPECT_EQ(DES_Crypt::dataWithBase64EncodedString("Zm9v\r\nYm Fy\t="), bytesOf("foobar"));
    // Missing "=" at the end is accepted: three characters carry 18 bits, enough for two bytes. A
    // single leftover character, as in "Zm9vY", carries only 6 bits and is refused below.
    EXPECT_EQ(DES_Crypt::dataWithBase64EncodedString("Zm8"), bytesOf("fo"));
    // A foreign character, a single character left over, or no text at all.
    for (const std::optional<std::string>& bad : std::initializer_list<std::optional<std::string>>{
             "Zm9v!", "Zm9vY", "Z", "Zm9v\xC3\xA4", std::nullopt}) {
        EXPECT_FALSE(DES_Crypt::dataWithBase64EncodedString(bad)) << bad.value_or("(none)");
    }
}

TEST_F(DES_CryptTest, KeyTextIsASettingWithTheBuildDefault) {
    EXPECT_EQ(DES_Crypt::keyText(), DES_Crypt::buildKeyText());
    DES_Crypt::setKeyText("run-time key text");
    EXPECT_EQ(DES_Crypt::keyText(), "run-time key text");
    // Setting no value drops the run-time text, and the build's key text applies again.
    DES_Crypt::setKeyText(std::nullopt);
    EXPECT_EQ(DES_Crypt::keyText(), DES_Crypt::buildKeyText());
}

}  // namespace
