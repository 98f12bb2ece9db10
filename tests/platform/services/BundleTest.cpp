/*
 * Checks how the main bundle finds localized strings, reads .strings files, fills placeholders,
 * and answers for versions and resource paths. The fixture points the shared Bundle::mainBundle()
 * at a resources folder inside the test's own container, with English preferred, and undoes both
 * settings afterwards. Tests that need files write them there and then call reload() before
 * asking, while parsing and formatting are also called directly as static functions. Because the
 * bundle is shared by the whole process, a setting left behind by one test would change the
 * answers of the next.
 */
#include "platform/services/Bundle.h"

#include "platform/services/FileManager.h"
#include "support/TestContainer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using platform::Bundle;
using platform::FileManager;

namespace {

class BundleTest : public quilltest::TestContainer {
protected:
    // The base sets up first, since the resources path is built from containerRoot().
    void SetUp() override {
        TestContainer::SetUp();
        resources_ = containerRoot() + "/resources";
        Bundle::mainBundle().setResourcesPath(resources_);
        Bundle::mainBundle().setPreferredLanguages({"en"});
    }
    void TearDown() override {
        Bundle::mainBundle().setResourcesPath("");
        Bundle::mainBundle().setPreferredLanguages({});
        TestContainer::TearDown();
    }
    // Writes one language's table and reloads the bundle so that the next lookup sees it. Tables
    // written earlier stay, so a test can build up several languages. An ASSERT here leaves only
    // this helper: after a failed write the reload is skipped and the calling test still goes on.
    void writeStrings(const std::string& lang, const std::string& table, const std::string& text) {
        std::string folder = resources_ + "/" + lang + ".lproj";
        ASSERT_TRUE(FileManager::createDirectory(folder));
        ASSERT_TRUE(FileManager::writeAtomically(folder + "/" + table + ".strings", text));
        Bundle::mainBundle().reload();
    }
    std::string resources_;
};

TEST_F(BundleTest, StringsFileWithCommentsEscapesAndFallbacks) {
    // Doubled backslashes reach the file as escapes for the parser, while \xC3\xA9 is already raw
    // UTF-8. The pair \UD83D\UDE00 must be joined into one character, U+1F600, which is the four
    // bytes F0 9F 98 80 expected below.
    writeStrings("en", "InfoPlist",
                 "/* header\n   comment */\n"
                 "\"Alert_Button_OK_Key\" = \"OK\";\n"
                 "// a line comment\n"
                 "\"Quoted\" = \"say \\\"hi\\\"\\n\\tnow\";\n"
                 "\"Unicode\" = \"caf\\U00E9 \\UD83D\\UDE00 \xC3\xA9\";\n"
                 "BareKey = bare.value;\n"
                 "\"KeyOnly\";\n");
    writeStrings("de", "InfoPlist", "\"Alert_Button_OK_Key\" = \"Gut\";");

    Bundle& b = Bundle::mainBundle();
    EXPECT_EQ(b.localizedString("Alert_Button_OK_Key"), "OK");
    EXPECT_EQ(b.localizedString("Quoted"), "say \"hi\"\n\tnow");
    EXPECT_EQ(b.localizedString("Unicode"), "caf\xC3\xA9 \xF0\x9F\x98\x80 \xC3\xA9");
    EXPECT_EQ(b.localizedString("BareKey"), "bare.value");
    // An entry without a value stands for its own key, and a key or table that is not found gives
    // the key back too.
    EXPECT_EQ(b.localizedString("KeyOnly"), "KeyOnly");
    EXPECT_EQ(b.localizedString("Missing_Key"), "Missing_Key");
    EXPECT_EQ(b.localizedString("Alert_Button_OK_Key", "NoSuchTable"), "Alert_Button_OK_Key");

    // Takes effect without a reload. The list now holds "de" alone, so the English answer for
    // "Quoted" does not depend on "en" being listed.
    b.setPreferredLanguages({"de"});
    EXPECT_EQ(b.localizedString("Alert_Button_OK_Key"), "Gut");
    EXPECT_EQ(b.localizedString("Quoted"), "say \"hi\"\n\tnow");  // falls back to English
}

TEST_F(BundleTest, MalformedStringsFilesAreRefusedWhole) {
    const char* bad[] = {
        "\"a\" = \"unterminated;",
        "\"a\" = \"x\"",             // no semicolon
        "/* never closed",
        "\"a\" = ;",
        "\"a\" = \"\\U12\";",       // short escape
        "\"a\" = \"\\UD83D\";",     // lone surrogate half
        "\"a\" = \"\\UD83Dx\";",
        "\"a\" = \"\\UDE00\";",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Bundle::parseStrings(text));
    }
    // The first entry is well formed and only the second is cut off. Getting the key "good" back
    // instead of "yes" shows that nothing read before the error is kept.
    writeStrings("en", "InfoPlist", "\"good\" = \"yes\";\n\"bad\" = ");
    EXPECT_EQ(Bundle::mainBundle().localizedString("good"), "good");
}

TEST_F(BundleTest, UTF16StringsFileIsRead) {
    std::string utf8 = "\"k\" = \"\xC3\xBC\";";
    std::string utf16 = "\xFF\xFE";
    // Little-endian UTF-16 after the FF FE mark: each ASCII character is followed by a zero byte.
    // The braces make a string of these two characters; parentheses would mean a count and a fill
    // character.
    for (char c : std::string("\"k\" = \"")) utf16 += std::string{c, '\0'};
    // U+00FC as the bytes FC 00. The length is given because a C string would end at the zero
    // byte.
    utf16 += std::string("\xFC\0", 2);
    for (char c : std::string("\";")) utf16 += std::string{c, '\0'};
    writeStrings("en", "Localizable", utf16);
    EXPECT_EQ(Bundle::mainBundle().localizedString("k", "Localizable"), "\xC3\xBC");
}

TEST_F(BundleTest, PlaceholdersAreFilledWithoutPrintf) {
    struct Case {
        const char* templ;
        std::vector<platform::FormatArg> args;
        const char* expected;
    };
    // 1.25 is exact in binary and lies halfway, so "%.1f" rounds to the even digit, 1.2. An
    // unknown placeholder uses up no argument: in "%n %s %p" the only one, "x", goes to %s. A
    // precision on %@ counts characters, not bytes: "%.2@" keeps two of three characters, three
    // bytes of five.
    const Case cases[] = {
        {"%@ of %@", {"a", "b"}, "a of b"},
        {"%d files, %ld, %lld, %u", {3, -4L, 5LL, 6u}, "3 files, -4, 5, 6"},
        {"%2$@ before %1$@", {"one", "two"}, "two before one"},
        {"100%% done", {}, "100% done"},
        {"%.1f K", {1.25}, "1.2 K"},
        {"%0.2f\xCB\x9A", {51.5}, "51.50\xCB\x9A"},
        {"%05d|%-4d|%x", {42, 7, 255}, "00042|7   |ff"},
        {"%@", {12}, "12"},                 // a number for a text
        {"%d", {"text"}, "text"},           // a text for a number
        {"%@ and %@", {"only"}, "only and %@"},  // missing argument
        {"%3$@", {"a"}, "%3$@"},
        {"%@", {"a", "surplus", 3}, "a"},
        {"%n %s %p", {"x"}, "%n x %p"},    // unknown placeholders stay text
        {"%s", {"%@ %d %n"}, "%@ %d %n"},  // arguments are never read as templates
        {"%lld", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
        {"%llu", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
        {"trailing %", {}, "trailing %"},
        {"%.2@", {"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(Bundle::formatArgs(c.templ, c.args), c.expected);
    }
    EXPECT_EQ(Bundle::format("%@: %d of %d", std::string("Copy"), 2, 10), "Copy: 2 of 10");
}

TEST_F(BundleTest, VersionTextsAndResources) {
    Bundle& b = Bundle::mainBundle();
    // Without an Info.plist the built-in values answer.
    EXPECT_EQ(b.shortVersionString(), "1.0.0");
    EXPECT_FALSE(b.bundleVersion().empty());

    ASSERT_TRUE(FileManager::createDirectory(resources_ + "/images"));
    ASSERT_TRUE(FileManager::writeAtomically(
        resources_ + "/Info.plist",
        std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                         "<key>CFBundleShortVersionString</key><string>2.3.4</string>"
                         "<key>CFBundleVersion</key><string>77</string>"
                         "<key>Number</key><integer>5</integer></dict></plist>")));
    ASSERT_TRUE(FileManager::writeAtomically(resources_ + "/images/floder.png", std::string_view("png")));
    b.reload();
    EXPECT_EQ(b.shortVersionString(), "2.3.4");
    EXPECT_EQ(b.bundleVersion(), "77");
    // The key is present but holds an integer, and infoValue gives no value for it.
    EXPECT_FALSE(b.infoValue("Number"));
    EXPECT_EQ(b.pathForResource("floder", "png", "images").value_or(""), resources_ + "/images/floder.png");
    EXPECT_FALSE(b.pathForResource("missing", "png", "images"));
    EXPECT_FALSE(b.pathForResource("../Info", "plist"));

    // The checkout's own resources: found through the environment variable.
    b.setResourcesPath("");
    std::string checkout = quilltest::sourceDir() + "/resources";
    ::setenv("QUILLMERE_RESOURCES", checkout.c_str(), 1);
    // These checks are EXPECTs, which do not leave the test when they fail, so the variable is
    // still unset at the end and does not reach later tests.
    EXPECT_EQ(b.resourcesPath(), checkout);
    EXPECT_EQ(b.shortVersionString(), "1.0.0");
    EXPECT_TRUE(Bundle::parseStrings(FileManager::readTextFile(checkout + "/en.lproj/InfoPlist.strings").value_or("x")));
    ::unsetenv("QUILLMERE_RESOURCES");
}

}  // namespace
