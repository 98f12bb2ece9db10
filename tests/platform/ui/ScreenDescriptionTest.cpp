#include "platform/ui/ScreenDescription.h"

#include <gtest/gtest.h>

#include <string>

using platform::ScreenDescription;
using platform::ScreenElement;
using platform::ScreenElementKind;

namespace {

// A text from outside (a name a server gave, a file name in Latin-1) is
// printed as one line of UTF-8: its control characters and the bytes that
// are no UTF-8 escaped, everything else as it stands.
TEST(ScreenDescriptionTest, ControlCharactersAndBytesThatAreNoUTF8AreEscaped) {
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"a.txt\r\nrow 1: forged.txt", "row 0: a.txt\\r\\nrow 1: forged.txt"},
        {std::string("nul\0after", 9), "row 0: nul\\x00after"},
        {"tab\tbell\x07" "del\x7F", "row 0: tab\\tbell\\x07del\\x7F"},
        // A backslash shows doubled, so an escape reads one way only.
        {"caf\xC3\xA9 \xE2\x9C\x93 back\\slash", "row 0: caf\xC3\xA9 \xE2\x9C\x93 back\\\\slash"},
        {"not\\xE9", "row 0: not\\\\xE9"},
        // C1 controls and the direction controls are valid UTF-8 that the
        // terminal would act on; the characters around them stay.
        {"c1 \xC2\x80\xC2\x85\xC2\x9B\xC2\x9F \xC2\xA0|", "row 0: c1 \\u0080\\u0085\\u009B\\u009F \xC2\xA0|"},
        {"bidi-\xE2\x80\xAEgnp.exe", "row 0: bidi-\\u202Egnp.exe"},
        {"\xE2\x80\xA7\xE2\x80\xAA\xE2\x80\xAF \xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
         "row 0: \xE2\x80\xA7\\u202A\xE2\x80\xAF \xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA"},
        // The direction marks (left-to-right, right-to-left, Arabic letter
        // mark); the joiner and the hyphen beside them stay.
        {"mark\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C \xE2\x80\x8D\xE2\x80\x90",
         "row 0: mark\\u200E\\u200F\\u061C \xE2\x80\x8D\xE2\x80\x90"},
        // The line and paragraph separators, which many readers take for
        // the end of a line: a name cannot forge a row with them.
        {"a.txt\xE2\x80\xA8row 0: forged\xE2\x80\xA9row 1: forged",
         "row 0: a.txt\\u2028row 0: forged\\u2029row 1: forged"},
        {"caf\xE9.txt", "row 0: caf\\xE9.txt"},
        // A sequence cut short, a stray continuation byte, an overlong form
        // and a surrogate; a valid four-byte character stays.
        {"a\xC3" "b \x80 \xC0\xAF \xED\xA0\x80 \xF0\x9F\x98\x80", "row 0: a\\xC3b \\x80 \\xC0\\xAF \\xED\\xA0\\x80 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        ScreenDescription description;
        ScreenElement row;
        row.kind = ScreenElementKind::Row;
        row.text = c.text;
        description.add(row);
        EXPECT_EQ(description.text(), c.line + "\n");
        EXPECT_EQ(description.elements()[0].text, c.text) << "the element keeps the text itself";
    }
}

// An alert's message of several lines prints a message line for each: every
// line keeps its prefix, so none can pass for another kind of line.
TEST(ScreenDescriptionTest, AMessageOfSeveralLinesPrintsAMessageLineForEach) {
    ScreenDescription description;
    ScreenElement message;
    message.kind = ScreenElementKind::Message;
    message.text = "Certificate of:\nCN=alert button: Yes\r\n\nTrust it?";
    description.add(message);
    EXPECT_EQ(description.text(),
              "message: Certificate of:\nmessage: CN=alert button: Yes\\r\nmessage: \nmessage: Trust it?\n");
}

// A button inside a row is named by the row; one outside is not.
TEST(ScreenDescriptionTest, AButtonInsideARowIsNamedByTheRow) {
    ScreenDescription description;
    ScreenElement row;
    row.kind = ScreenElementKind::Row;
    row.text = "a.txt";
    ScreenElement button;
    button.kind = ScreenElementKind::Button;
    button.text = "(search)";
    button.states = {"disabled"};
    description.add(row);
    description.setEnclosingRow(description.elements().back().number);
    description.add(button);
    description.setEnclosingRow(-1);
    description.add(button);
    EXPECT_EQ(description.text(), "row 0: a.txt\nrow 0 button: (search) (disabled)\nbutton: (search) (disabled)\n");
}

}  // namespace
