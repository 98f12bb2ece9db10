#include "platform/services/TextUtils.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <set>

using platform::TextUtils;

namespace {

TEST(TextUtilsTest, GUIDsAreUpperCaseVersion4AndDistinct) {
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string g = TextUtils::newGUID();
        ASSERT_TRUE(std::regex_match(g, shape)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// GUIDs are drawn from a block of random bytes kept per thread: a process
// made by fork draws its own, never its parent's next GUIDs.
TEST(TextUtilsTest, AForkedProcessMakesOtherGUIDsThanItsParent) {
    (void)TextUtils::newGUID();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string guid = TextUtils::newGUID();
        const ssize_t written = ::write(pipeEnds[1], guid.data(), guid.size());
        ::_exit(written == static_cast<ssize_t>(guid.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const std::string parent = TextUtils::newGUID();
    char buffer[64] = {};
    const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(read, 36);
    EXPECT_NE(std::string(buffer, 36), parent);
}

TEST(TextUtilsTest, UTF8Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
        {"\xC3", false},                      // cut short
        {"\xE2\x82", false},
        {"\x80", false},                      // lone continuation byte
        {"\xC0\xAF", false},                  // overlong "/"
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},              // surrogate
        {"\xF4\x90\x80\x80", false},          // above U+10FFFF
        {"latin-1 caf\xE9", false},
        {std::string("nul\0inside", 10), true},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtils::isValidUTF8(c.text), c.valid) << c.text;
}

// A text from outside (a name a server gave, a file name in Latin-1, an
// address, a title) is printed as one line of UTF-8: its control characters,
// the characters that act on a terminal or reader, and the bytes that are no
// UTF-8 escaped, everything else as it stands.
TEST(TextUtilsTest, ShownTextEscapesWhatCouldActOnTheTerminalOrForgeALine) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"a.txt\r\nrow 1: forged.txt", "a.txt\\r\\nrow 1: forged.txt"},
        {std::string("nul\0after", 9), "nul\\x00after"},
        {"tab\tbell\x07" "del\x7F", "tab\\tbell\\x07del\\x7F"},
        // A terminal's title and clearing sequences, as a hostile name holds them.
        {"\x1B]0;owned\x07\x1B[2Jx", "\\x1B]0;owned\\x07\\x1B[2Jx"},
        // A backslash shows doubled, so an escape reads one way only.
        {"caf\xC3\xA9 \xE2\x9C\x93 back\\slash", "caf\xC3\xA9 \xE2\x9C\x93 back\\\\slash"},
        {"not\\xE9", "not\\\\xE9"},
        // C1 controls and the direction controls are valid UTF-8 that the
        // terminal would act on; the characters around them stay.
        {"c1 \xC2\x80\xC2\x85\xC2\x9B\xC2\x9F \xC2\xA0|", "c1 \\u0080\\u0085\\u009B\\u009F \xC2\xA0|"},
        {"bidi-\xE2\x80\xAEgnp.exe", "bidi-\\u202Egnp.exe"},
        {"\xE2\x80\xA7\xE2\x80\xAA\xE2\x80\xAF \xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
         "\xE2\x80\xA7\\u202A\xE2\x80\xAF \xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA"},
        // The direction marks (left-to-right, right-to-left, Arabic letter
        // mark); the hyphen beside them stays.
        {"mark\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C \xE2\x80\x90",
         "mark\\u200E\\u200F\\u061C \xE2\x80\x90"},
        // The marks of no width: zero-width space, non-joiner, joiner and the
        // byte order mark; "a\u200Bb" would read as "ab", a tag as another's.
        // The marks of some width around them (U+200A, U+2010, U+FEFE) stay.
        {"\xE2\x80\x8A" "hair\xE2\x80\x8B" "zw\xE2\x80\x8C" "nj\xE2\x80\x8D" "j\xEF\xBB\xBF" "bom\xEF\xBB\xBE\xE2\x80\x90",
         "\xE2\x80\x8A" "hair\\u200Bzw\\u200Cnj\\u200Dj\\uFEFF" "bom\xEF\xBB\xBE\xE2\x80\x90"},
        // The line and paragraph separators, which many readers take for
        // the end of a line: a name cannot forge a row with them.
        {"a.txt\xE2\x80\xA8row 0: forged\xE2\x80\xA9row 1: forged",
         "a.txt\\u2028row 0: forged\\u2029row 1: forged"},
        {"caf\xE9.txt", "caf\\xE9.txt"},
        // A sequence cut short, a stray continuation byte, an overlong form
        // and a surrogate; a valid four-byte character stays; a lead byte
        // at the very end.
        {"a\xC3" "b \x80 \xC0\xAF \xED\xA0\x80 \xF0\x9F\x98\x80", "a\\xC3b \\x80 \\xC0\\xAF \\xED\\xA0\\x80 \xF0\x9F\x98\x80"},
        {"end\xE2\x80", "end\\xE2\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtils::shownText(c.text), c.shown) << c.shown;
}

TEST(TextUtilsTest, PathTexts) {
    struct Join {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Join joins[] = {
        {"/a", "b", "/a/b"},     {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/a//", "//b", "/a/b"},
        {"/", "b", "/b"},        {"", "b", "b"},       {"/a", "", "/a"},     {"a", "b/c.txt", "a/b/c.txt"},
    };
    for (const auto& j : joins) EXPECT_EQ(TextUtils::pathByAppendingComponent(j.a, j.b), j.joined) << j.a << " + " << j.b;

    struct Parts {
        const char* path;
        const char* last;
        const char* ext;
        const char* parent;
        const char* noExt;
    };
    const Parts parts[] = {
        {"/x/a.txt", "a.txt", "txt", "/x", "/x/a"},
        {"/x/a.tar.gz", "a.tar.gz", "gz", "/x", "/x/a.tar"},
        {"/x/dir/", "dir", "", "/x", "/x/dir"},
        {"/a", "a", "", "/", "/a"},
        {"/", "/", "", "/", "/"},
        {"a", "a", "", "", "a"},
        {"/x/.bashrc", ".bashrc", "", "/x", "/x/.bashrc"},
        {"/x.d/file", "file", "", "/x.d", "/x.d/file"},
        {"", "", "", "", ""},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(TextUtils::lastPathComponent(p.path), p.last);
        EXPECT_EQ(TextUtils::pathExtension(p.path), p.ext);
        EXPECT_EQ(TextUtils::deletingLastPathComponent(p.path), p.parent);
        EXPECT_EQ(TextUtils::deletingPathExtension(p.path), p.noExt);
    }
}

}  // namespace

namespace {

TEST(TextUtilsTest, HexAndPercentEscapes) {
    using platform::TextUtils;
    const std::string bytes("\x00\x0f\xa5\xff", 4);
    EXPECT_EQ(TextUtils::hexString(bytes), "000FA5FF");
    EXPECT_EQ(TextUtils::hexString(bytes, false), "000fa5ff");
    EXPECT_EQ(TextUtils::hexString(""), "");
    struct Case {
        std::string in, out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b/c", "a%20b%2Fc"},
        {"50%#?", "50%25%23%3F"},
        {"\xc3\xa9", "%C3%A9"},
        {std::string("\r\n\0", 3), "%0D%0A%00"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtils::percentEscapeUnreserved(c.in), c.out) << c.in;
}

TEST(TextUtilsTest, IntegerValueReadsLeadingDigitsAndClamps) {
    using platform::TextUtils;
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"30", 30},
        {"  -5x", -5},
        {"+7", 7},
        {"(null)", 0},
        {"", 0},
        {"-", 0},
        {"1.9", 1},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999999", INT64_MIN},
        {"123456789012345678901234567890", INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtils::integerValue(c.text), c.value) << c.text;
}

TEST(TextUtilsTest, UTF8PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string expected;
    };
    const Case cases[] = {
        {"short", 15, "short"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"},                 // é would be cut in half
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"a\xE2\x82\xAC" "b", 3, "a"},          // € takes three bytes
        {"\xF0\x9F\x94\x91", 2, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtils::utf8Prefix(c.text, c.maxBytes), c.expected) << c.text;
}

TEST(TextUtilsTest, Base64PadsAndBreaksLinesOnlyBetweenThem) {
    struct Case {
        std::string bytes;
        size_t lineWidth;
        std::string lineBreak;
        std::string expected;
    };
    const Case cases[] = {
        {"", 0, "\n", ""},
        {"f", 0, "\n", "Zg=="},
        {"fo", 0, "\n", "Zm8="},
        {"foo", 0, "\n", "Zm9v"},
        {std::string("\xff\x00\xfe", 3), 0, "\n", "/wD+"},
        {"foobar", 4, "\r\n", "Zm9v\r\nYmFy"},
        {"foob", 4, "\n", "Zm9v\nYg=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtils::base64Encode(c.bytes, c.lineWidth, c.lineBreak), c.expected) << c.bytes;
    }
    for (char c : std::string("AZaz09+/=-_ \xff")) {
        const int value = TextUtils::base64Value(static_cast<unsigned char>(c));
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(alphabet, c);
        EXPECT_EQ(value, at ? static_cast<int>(at - alphabet) : -1) << c;
    }
}

}  // namespace
