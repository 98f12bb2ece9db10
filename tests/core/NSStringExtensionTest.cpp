/*
 * Checks the string helpers: GUIDs, Base64, MIME types, MD5, URL escaping, path joining and text
 * reports, along with the building and checking of URLs. Expected values are literal texts, mostly
 * held in small case tables, and encoders are also run back through their decoders. Helpers that
 * can fail return an empty optional, which the tests keep apart from an empty string. The path
 * test alone needs a container and therefore has a fixture.
 */
#include "core/NSStringExtension.h"
#include "core/NSURLExtension.h"

#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using S = NSStringExtension;

// regex_match must match the whole text, so braces, lower-case digits or extra characters would
// fail. Comparing two results shows that a call does not repeat the one before.
TEST(NSStringExtension, GUIDsAreCanonicalAndFresh) {
    const std::string a = S::stringWithGUUID();
    const std::string b = S::stringWithGUUID();
    EXPECT_NE(a, b);
    const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(a, canonical)) << a;
}

TEST(NSStringExtension, Base64LinesOf64JoinedByCRLF) {
    // 48 bytes fill exactly one line; 49 spill 4 characters onto a second.
    const std::string one = S(std::string(48, 'a')).base64EncodedString();
    // Base64 turns 3 bytes into 4 characters: 48 / 3 * 4 = 64.
    EXPECT_EQ(one.size(), 64u);
    EXPECT_EQ(one.find('\r'), std::string::npos);
    const std::string two = S(std::string(49, 'a')).base64EncodedString();
    // The 49th byte stands alone in its group and becomes "YQ==", giving 64 + 2 + 4 = 70. The size
    // is asserted because substr throws when its start lies past the end.
    ASSERT_EQ(two.size(), 64u + 2 + 4);
    EXPECT_EQ(two.substr(64, 2), "\r\n");
    EXPECT_EQ(two.substr(66), "YQ==");
    const std::string three = S(std::string(96, 'a')).base64EncodedString();
    EXPECT_EQ(three.size(), 64u + 2 + 64);  // no break after the last line
}

TEST(NSStringExtension, Base64KnownValuesAndDecoding) {
    struct Case { std::string plain; std::string coded; };
    // The lengths 1, 2 and 3 cover two, one and no padding characters. "Grüße" is 7 bytes in
    // UTF-8, since ü and ß take two each, and so ends with two padding characters.
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"Grüße", "R3LDvMOfZQ=="}};
    for (const auto& c : cases) {
        EXPECT_EQ(S(c.plain).base64EncodedString(), c.coded) << c.plain;
        EXPECT_EQ(S::stringWithBase64String(c.coded), c.plain) << c.coded;
    }
    // 200 bytes give 268 characters, that is four full lines and one of 12, so the decoder has to
    // pass over four line breaks to restore the text.
    const std::string text(200, 'q');
    EXPECT_EQ(S::stringWithBase64String(S(text).base64EncodedString()), text);
    // Characters outside the alphabet are read past.
    EXPECT_EQ(S::stringWithBase64String(" Zm9v\r\nYm Fy\t*"), "foobar");
    // Bytes that are no UTF-8 give nothing.
    EXPECT_EQ(S::stringWithBase64String("/w=="), std::nullopt);
    // "/w==" stands for the single byte 0xFF, which cannot occur in UTF-8. The byte form returns
    // it unchecked, while the string form above refuses it.
    EXPECT_EQ(S::bytesWithBase64String("/w=="), std::string("\xFF"));
}

TEST(NSStringExtension, MIMETypes) {
    // Pins the number of entries: adding or removing a type means changing this count too.
    EXPECT_EQ(S::MIMEDict().size(), 195u);
    struct Case { std::string extension; std::optional<std::string> type; };
    const Case table[] = {
        {"PDF", "application/pdf"},
        {"", "application/octet-stream"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"vppm", "image/x-portable-pixmap"},
        {"ppm", std::nullopt},
        {"webp", std::nullopt},
    };
    // The lookup ignores case, as "PDF" shows. The empty extension has an entry of its own,
    // whereas an unknown one gives nothing.
    for (const auto& c : table) EXPECT_EQ(S::MIMETypeForExtension(c.extension), c.type) << c.extension;

    EXPECT_EQ(S("/x/index.html").MIMETypeForExtension(), "text/html");
    // A name without an extension gives nothing here, although looking up the empty extension
    // directly finds an entry.
    EXPECT_EQ(S("Makefile").MIMETypeForExtension(), std::nullopt);
    // The default differs from the empty extension's "application/octet-stream" on purpose of the
    // check: the result shows that the caller's default was used and not that entry.
    EXPECT_EQ(S("Makefile").MIMETypeWithDefaultMIMEType("binary/octet-stream"), "binary/octet-stream");
    EXPECT_EQ(S("a.unknownext").MIMETypeWithDefaultMIMEType("application/octet-stream"), "application/octet-stream");
    // The default "x" would show up here if the upper-case extension were not found.
    EXPECT_EQ(S("Clip.MOV").MIMETypeWithDefaultMIMEType("x"), "video/quicktime");
    EXPECT_EQ(S("notes.txt").MIMEType(), "text/plain");
    EXPECT_EQ(S("README").MIMEType(), "application/octet-stream");  // the empty extension's entry
}

TEST(NSStringExtension, MD5) {
    // The digest is written as 32 lower-case hexadecimal digits; empty input has a digest as well.
    EXPECT_EQ(S("").md5String(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(S("The quick brown fox jumps over the lazy dog").md5String(), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(NSStringExtension, URLEscaping) {
    const std::string text = "a b+c/d?e=f&g%h~i.j-k_l\r\nü\"<>";
    // The query form writes a blank as "+", so a real plus sign must become %2B to stay
    // distinguishable. Letters, digits and ~ . - _ stay as they are, and ü is escaped as its two
    // UTF-8 bytes, %C3%BC.
    EXPECT_EQ(S(text).stringByEscapingForURLQuery(),
              "a+b%2Bc%2Fd%3Fe%3Df%26g%25h~i.j-k_l%0D%0A%C3%BC%22%3C%3E");
    // Differs from the query form in the blank alone, which becomes %20.
    EXPECT_EQ(S(text).URLEncodedString(), "a%20b%2Bc%2Fd%3Fe%3Df%26g%25h~i.j-k_l%0D%0A%C3%BC%22%3C%3E");
    EXPECT_EQ(S("50% off:now").URLEncodedParameterString(), "50%%20off%3Anow");
    EXPECT_EQ(S(S(text).stringByEscapingForURLQuery()).stringByUnescapingFromURLQuery(), text);
    EXPECT_EQ(S(S(text).URLEncodedString()).URLDecodedString(), text);
    // Outside the query form "+" is an ordinary character, so this decoder must leave it in place;
    // the query decoder turns it into a blank.
    EXPECT_EQ(S("a+b").URLDecodedString(), "a+b");
    // The first three are incomplete or not hexadecimal. The last two are well-formed escapes
    // whose bytes are not UTF-8: C3 opens a two-byte character that never continues, and FF is not
    // valid anywhere.
    for (const char* bad : {"%", "%4", "%zz", "a%C3", "%FF"}) {
        EXPECT_EQ(S(bad).stringByUnescapingFromURLQuery(), std::nullopt) << bad;
        EXPECT_EQ(S(bad).URLDecodedString(), std::nullopt) << bad;
    }
}

TEST(NSStringExtension, SMBJoinAndCharacterRemoval) {
    struct Case { std::string base, component, joined; };
    // A slash is added when neither side brings one, which holds for an empty base as well, so ""
    // and "a" give "/a".
    const Case cases[] = {
        {"/share", "a", "/share/a"},
        {"/share/", "a", "/share/a"},
        {"/share", "/a", "/share/a"},
        {"/share/", "/a", "/share//a"},  // both slashes kept
        {"", "a", "/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(c.base).stringByAppendingSMBPathComponent(c.component), c.joined) << c.base << "|" << c.component;
    // The argument is a set of characters, not a text to search for. ü and ß share their first
    // UTF-8 byte, C3, so removal must work on whole characters; dropping single bytes would damage
    // the ß.
    EXPECT_EQ(S("a-b c_ü-ß").stringByRemovingCharactersInString("- ü"), "abc_ß");
}

TEST(NSStringExtension, SmallFormatters) {
    // Both numbers are rounded to two decimals, so 48.8584 becomes 48.86. The bytes CB 9A are
    // U+02DA, the ring above, and not the degree sign U+00B0.
    EXPECT_EQ(S::stringWithLatitudeLongitude(48.8584, -2.2945), "48.86\xCB\x9A -2.29\xCB\x9A");
    EXPECT_TRUE(S::isEmpty(std::nullopt));
    EXPECT_TRUE(S::isEmpty(std::string()));
    EXPECT_FALSE(S::isEmpty(std::string("x")));
    EXPECT_EQ(S::convertNilString(std::nullopt), "");
    EXPECT_EQ(S::convertNilStringToDefault(std::nullopt, "d"), "d");
    // An empty string is a value, not a missing one, so the default does not replace it.
    EXPECT_EQ(S::convertNilStringToDefault(std::string(""), "d"), "");
}

TEST(NSStringExtension, ReportsOfFailuresErrorsAndPlaces) {
    // A small negative longitude keeps its sign after rounding: -0.0015 is written as -0.00.
    EXPECT_EQ(S::stringWithLocation({{51.4779, -0.0015}}), "51.48\xCB\x9A -0.00\xCB\x9A");

    platform::Exception exception;
    exception.name = "RangeFailure";
    exception.reason = "index 5 beyond bounds [0 .. 2]";
    exception.callStackReturnAddresses = {4096, 8192};
    exception.callStackSymbols = {"0 quill main", "1 libc start"};
    // The user info was not set and is written as (null). Addresses appear in decimal, and list
    // items are separated by commas with none after the last.
    EXPECT_EQ(S::stringWithException(exception),
              "EXCEPTION:\n Name: RangeFailure\n Reason: index 5 beyond bounds [0 .. 2]\n User Info: (null)\n"
              " Stack Return Addresses: (\n    4096,\n    8192\n)\n"
              " Stack Symbols: (\n    0 quill main,\n    1 libc start\n)\n");

    platform::Error error;
    error.localizedDescription = "The file could not be saved.";
    error.localizedRecoveryOptions = std::vector<std::string>{"Retry", "Cancel"};
    error.localizedFailureReason = "The disk is full.";
    error.userInfo = {{"path", "/tmp/a %d %@"}};  // texts are never read as formats
    // Fields left unset, the recovery suggestion and the attempter, are written as (null) instead
    // of being left out.
    EXPECT_EQ(S::stringWithError(error),
              "ERROR:\n Description: The file could not be saved.\n Recovery Options:(\n    Retry,\n    Cancel\n)\n"
              " Recovery Suggestion:(null)\n Failure Reason:The disk is full.\n Recovery Attempter:(null)\n"
              " Error Info:{\n    path = /tmp/a %d %@;\n}\n");
}

TEST(NSURLExtension, URLWithFormat) {
    struct Case {
        std::string text;
        bool valid;
    };
    // A scheme is optional, but one that is present must start with a letter and hold no blank. A
    // percent sign needs two hexadecimal digits after it, and a second # is refused because a
    // fragment cannot contain one.
    const Case cases[] = {
        {"https://example.com/a/b?x=1&y=%2F#top", true},
        {"file:///Documents/a%20b.txt", true},
        {"relative/path", true},
        {"mailto:someone@example.com", true},
        {"", false},
        {"https://example.com/a b", false},        // a blank must be escaped
        {"https://example.com/\xC3\xA9", false},   // so must any byte outside ASCII
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"https://h/#a#b", false},
        {"1http://h/", false},
        {"ht tp://h/", false},
        {"https://h/\"quoted\"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSURLExtension::URLWithString(c.text).has_value(), c.valid) << c.text;
    // %@ takes a string and %d a whole number. The finished text is checked as a URL afterwards,
    // so the blank filled in below makes the whole result empty.
    EXPECT_EQ(NSURLExtension::URLWithFormat("https://%@:%d/%@", "example.com", 8443, "files"),
              "https://example.com:8443/files");
    EXPECT_EQ(NSURLExtension::URLWithFormat("https://h/%@", "a b"), std::nullopt);
}

class NSStringExtensionPaths : public quilltest::TestContainer {};

TEST_F(NSStringExtensionPaths, PathUnderDocuments) {
    EXPECT_EQ(S::pathWithComponentsRelativeToDocumentsDirectory({"a", "b.txt"}), documents() + "/a/b.txt");
    // Without components the result is the documents folder itself, with no slash at its end.
    EXPECT_EQ(S::pathWithComponentsRelativeToDocumentsDirectory({}), documents());
}

}  // namespace
