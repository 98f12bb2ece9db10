// The first lines of documents that the screen descriptions of the text
// view, the web views and the preview show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextPreview.h"
#include "platform/ui/UITextView.h"

using platform::TextPreview;
using Lines = std::vector<std::string>;

namespace {

// Blank lines are dropped before the count, and a line over kMaxLineBytes is shortened instead of
// being skipped.
TEST(TextPreview, PlainTextLinesSkipBlanksAndStayBounded) {
    // The two-byte character C3 A9 starts at byte kMaxLineBytes - 1, so only its first half would
    // fit within the bound. The whole character has to go, which leaves a line one byte under the
    // bound and never a lone C3.
    const std::string longLine = std::string(TextPreview::kMaxLineBytes - 1, 'a') + "\xC3\xA9" + "tail";
    std::string many;
    for (int i = 0; i < 20; ++i) many += "line " + std::to_string(i) + "\n";
    struct Case {
        std::string name;
        std::string text;
        Lines lines;
    };
    // The CR before an LF belongs to the line end, and a line of spaces alone counts as blank.
    // Each byte that is not UTF-8 becomes one question mark, so FF FE gives two.
    const Case cases[] = {
        {"blank lines and CR LF", "one\r\n\r\n  \ntwo\n", {"one", "two"}},
        {"a character cut at the line's bound", longLine, {std::string(TextPreview::kMaxLineBytes - 1, 'a')}},
        {"bytes that are not UTF-8", "ok \xFF\xFE end", {"ok ?? end"}},
        {"only the first lines", many, {"line 0", "line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7",
                                        "line 8", "line 9", "line 10", "line 11"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextPreview::firstLines(c.text), c.lines);
    }
    // Only the head is looked at: a line far into a large text is not reached.
    const std::string large = std::string(TextPreview::kHeadBytes, '\n') + "late";
    // The newlines fill the head exactly, so "late" begins at the first byte beyond it, and the
    // blank lines before it yield nothing.
    EXPECT_EQ(TextPreview::firstLines(large), Lines{});
}

TEST(TextPreview, MarkupLosesItsTagsScriptsAndComments) {
    struct Case {
        std::string name;
        std::string html;
        Lines lines;
    };
    // A line break inside a block collapses with the spaces around it to one space. Tag names
    // match in either case, as the capital STYLE shows, and the XML elements end lines just as
    // HTML blocks do.
    const Case cases[] = {
        {"blocks end lines", "<h1>Title</h1><p>One\n  two</p><p>Three<br>Four</p>", {"Title", "One two", "Three", "Four"}},
        {"inline tags keep the line", "<p>a <b>bold</b> <a href=\"x\">link</a></p>", {"a bold link"}},
        {"scripts, styles and comments", "<script>var x = '<p>no</p>';</script><STYLE>p{}</STYLE><!-- <p>hidden</p> -->ok",
         {"ok"}},
        {"entities", "<p>&lt;tag&gt; &amp; &quot;q&quot; &#39;s&#39;</p>", {"<tag> & \"q\" 's'"}},
        {"xml", "<?xml version=\"1.0\"?><feed><title>News</title><entry>Item</entry></feed>", {"News", "Item"}},
        {"an unclosed tag ends the text", "<p>before</p><a href=\"x", {"before"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextPreview::firstLinesOfMarkup(c.html), c.lines);
    }
}

// A head taken at a byte count can split its last character, so an unfinished sequence is accepted
// at the very end only: "caf" plus C3 passes, while C3 followed by "b" fails.
TEST(TextPreview, ATextHeadIsUTF8WithoutZeroBytesButMayEndInACutCharacter) {
    struct Case {
        std::string head;
        bool text;
    };
    // The explicit length 3 keeps the zero byte, which would otherwise end the string after "a".
    // The literal before "b" is split because b is a hex digit and would be read as part of the
    // escape.
    const Case cases[] = {
        {"plain", true}, {"caf\xC3\xA9", true}, {"caf\xC3", true}, {"\xE2\x82", true},
        {std::string("a\0b", 3), false}, {"\xFF\xFE", false}, {"a\xC3" "b", false}, {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(TextPreview::isUTF8TextHead(c.head), c.text) << c.head;
}

TEST(TextPreview, CharacterReferencesDecodeByNameAndNumber) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    // D800 is a surrogate, 110000 lies just above the last code point 10FFFF, and the row of nines
    // overflows 64 bits; each must give one replacement character. Decoding is a single pass:
    // "&amp;lt;" becomes "&lt;" and is not decoded again to "<".
    const Case cases[] = {
        {"&copy; &nbsp;&eacute;&Eacute;&hellip;&euro;&apos;", "\u00A9 \u00A0\u00E9\u00C9\u2026\u20AC'"},
        {"&#169;&#xA9;&#XA9;&#x1F600;", "\u00A9\u00A9\u00A9\U0001F600"},
        // A number's ";" may be missing; one that names no character
        // becomes the replacement character.
        {"&#169 and &#xA9x", "\u00A9 and \u00A9x"},
        {"&#0;&#xD800;&#x110000;&#99999999999999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        // Not references: unknown or unterminated names, case that differs,
        // no digits, a lone ampersand.
        {"&bogus; &copy &COPY; &#; &#x; & &;", "&bogus; &copy &COPY; &#; &#x; & &;"},
        {"&amp;lt;", "&lt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextPreview::decodeEntities(c.text), c.decoded) << c.text;
}

// Even an editable text view refuses focus, and the blank line between the two texts gets no
// label.
TEST(TextPreview, ATextViewDescribesItsFirstLinesAndNeverTakesFocus) {
    auto view = std::make_shared<platform::UITextView>();
    view->setText("first\n\nsecond\n");
    view->setEditable(true);
    platform::ScreenDescription description;
    view->describeSelf(description);
    EXPECT_EQ(description.text(), "label: first\nlabel: second\n");
    EXPECT_FALSE(view->becomeFirstResponder());
}

}  // namespace
