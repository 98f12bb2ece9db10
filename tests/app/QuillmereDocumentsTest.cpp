// Console sessions of the real executable with web pages and previewed text
// documents in the local file viewer: a page handed over shows its text and
// links, a tapped link goes to the system and the page stays; a text file
// from the Files list is previewed and paged through the folder's documents.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using quilltest::ConsoleSession;

class QuillmereDocuments : public quilltest::TestContainer {
protected:
    std::string documents() const { return containerRoot() + "/Documents"; }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // The row number the screen shows for the entry, or -1.
    static int rowOf(const std::string& screen, const std::string& name) {
        const size_t at = screen.find(": " + name + " | ");
        if (at == std::string::npos) return -1;
        const size_t start = screen.rfind("row ", at);
        return start == std::string::npos ? -1 : std::stoi(screen.substr(start + 4, at - start - 4));
    }
};

TEST_F(QuillmereDocuments, APageShowsItsTextAndATappedLinkGoesToTheSystem) {
    const std::string folder = containerRoot() + "-elsewhere";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/page.html")
        << "<html><head><title>Guide</title><script>document.write('never')</script></head><body>"
           "<h1>Getting started</h1><p>Read the &quot;Files&quot; part first.</p>"
           "<p>&copy; 2026 Quill &mdash; caf&#233; &#x263A; &bogus;</p>"
           "<a href=\"https://example.test/first\">First link</a> <a href=\"mailto:help@example.test\">Write to us</a>"
           // An address that would retitle and clear the terminal and forge a
           // row, raw and as character references.
           "<a href=\"https://example.test/raw\x1B]0;owned\x07\x1B[2J\r\nrow 0: forged\">Raw</a>"
           "<a href=\"https://example.test/refs&#27;[2J&#x2028;row 0: forged&#x2029;&#x200F;\">References</a>"
           "</body></html>";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("open " + folder + "/page.html", "button: Write to us")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: page.html"), std::string::npos) << screen;
    EXPECT_NE(screen.find("label: Guide\nlabel: Getting started\nlabel: Read the \"Files\" part first.\n"
                          "label: \u00A9 2026 Quill \u2014 caf\u00E9 \u263A &bogus;\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("button: First link"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("never"), std::string::npos) << screen;

    ASSERT_TRUE(session.step("tap First link", "(browser) https://example.test/first")) << session.output();
    ASSERT_TRUE(session.step("tap Write to us", "(browser) mailto:help@example.test")) << session.output();
    // A tapped link's address prints escaped, one line that forges nothing.
    ASSERT_TRUE(session.step("tap Raw", "(browser) https://example.test/raw\\x1B]0;owned\\x07\\x1B[2J\\r\\nrow 0: forged\n"))
        << session.output();
    ASSERT_TRUE(session.step("tap References",
                             "(browser) https://example.test/refs\\x1B[2J\\u2028row 0: forged\\u2029\\u200F\n"))
        << session.output();
    for (const char* raw : {"\x1B", "\x07", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\x8F", "\nrow 0: forged"}) {
        EXPECT_EQ(session.output().find(raw), std::string::npos) << "a raw control reached the terminal";
    }
    // The page stays.
    ASSERT_TRUE(session.step("show", "label: Getting started")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: page.html"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("busy"), std::string::npos) << screen;

    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmereDocuments, ATextFileIsPreviewedAndPagedThroughTheFolder) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() + "/older.txt") << "the older notes\n";
    utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(utime((documents() + "/older.txt").c_str(), &old), 0);
    std::ofstream(documents() + "/newer.txt") << "the newer notes\n\nsecond paragraph\n";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "older.txt | ")) << session.output();
    const int row = rowOf(lastScreen(session.sinceLastCommand()), "newer.txt");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(row), "label: preview: newer.txt")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("label: the newer notes\nlabel: second paragraph\n"),
              std::string::npos)
        << session.output();

    // Newest first, as listed: Next goes to the older file, whose report retitles the screen.
    ASSERT_TRUE(session.step("tap Next", "title: older.txt")) << session.output();
    ASSERT_TRUE(session.waitFor("label: the older notes")) << session.output();
    ASSERT_TRUE(session.step("tap Next", "message: This is the last file.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: older.txt")) << session.output();
    ASSERT_TRUE(session.step("tap Previous", "title: newer.txt")) << session.output();
    ASSERT_TRUE(session.waitFor("label: preview: newer.txt")) << session.output();

    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A page in Documents whose links lead to files (absolute, and relative out
// of the container) or run a script: tapped, none reaches the system, and
// the console says that the tap changed nothing; a web link still does.
TEST_F(QuillmereDocuments, OnlyWebAndMailLinksOfAPageGoToTheSystem) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() + "/links.htm")
        << "<html><body><p>Links</p>"
           "<a href=\"file:///etc/passwd\">System file</a> <a href=\"../../../../../../etc/passwd\">Up and out</a> "
           "<a href=\"javascript:alert(1)\">Script</a> <a href=\"https://example.test/ok\">Web</a>"
           "</body></html>";
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "links.htm | ")) << session.output();
    const int row = rowOf(lastScreen(session.sinceLastCommand()), "links.htm");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(row), "button: Up and out")) << session.output();
    for (const char* link : {"System file", "Up and out", "Script"}) session.send(std::string("tap ") + link);
    // Lines are carried out in order: once the web link is out, the others were tapped.
    ASSERT_TRUE(session.step("tap Web", "(browser) https://example.test/ok")) << session.output();
    const std::string output = session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(output.find("(browser) https://example.test/ok"), output.find("(browser) ")) << output;
    std::string refusals;
    for (size_t at = output.find("! "); at != std::string::npos; at = output.find("! ", at + 1))
        refusals += output.substr(at, output.find('\n', at) + 1 - at);
    EXPECT_EQ(refusals,
              "! tap System file: nothing changed on screen\n! tap Up and out: nothing changed on screen\n"
              "! tap Script: nothing changed on screen\n")
        << output;
}

// A page of 300,000 links (14 MB): each screen lists a bounded number of them
// and counts the rest, so a screen stays small however many the page holds.
TEST_F(QuillmereDocuments, APageOfManyLinksShowsABoundedScreen) {
    constexpr int kLinks = 300000;
    std::filesystem::create_directories(documents());
    {
        std::ofstream page(documents() + "/many.htm");
        page << "<html><body><p>Many links</p>\n";
        for (int i = 0; i < kLinks; ++i)
            page << "<a href=\"https://e.test/" << i << "\">L" << i << "</a>\n";
        page << "</body></html>\n";
    }
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "many.htm | ")) << session.output();
    const int row = rowOf(lastScreen(session.sinceLastCommand()), "many.htm");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(row), "more links")) << lastScreen(session.output());
    ASSERT_TRUE(session.step("show", "more links")) << lastScreen(session.output());
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("button: L0\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("label: 299,950 more links\n"), std::string::npos) << screen;
    EXPECT_LT(screen.size(), 16u * 1024) << screen.substr(0, 2000);
    ASSERT_TRUE(session.step("back", "title: Files")) << lastScreen(session.output());
    EXPECT_EQ(session.finish(), 0);
    EXPECT_LT(session.output().size(), 256u * 1024);
}

}  // namespace

namespace {

// Two moves sent at once, the second while the viewer still prepares the
// file of the first: each is carried out (or said why not), none is lost.
TEST_F(QuillmereDocuments, MovesSentTogetherWhileAFileIsPreparedAreEachCarriedOut) {
    std::filesystem::create_directories(documents());
    const char* names[] = {"first.txt", "second.txt", "third.txt", "fourth.txt"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = documents() + "/" + names[i];
        std::ofstream(path) << "the text of " << names[i] << "\n";
        utimbuf at{1000000000 + i * 1000, 1000000000 + i * 1000};
        ASSERT_EQ(utime(path.c_str(), &at), 0);
    }
    // Newest first: fourth, third, second, first.
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "first.txt | ")) << session.output();
    const int row = rowOf(lastScreen(session.sinceLastCommand()), "first.txt");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(row), "label: the text of first.txt")) << session.output();
    session.send("tap Previous\ntap Previous\ntap Previous");
    ASSERT_TRUE(session.waitFor("label: the text of fourth.txt")) << session.output();
    session.send("tap Previous");
    ASSERT_TRUE(session.waitFor("message: This is the first file.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: fourth.txt")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
