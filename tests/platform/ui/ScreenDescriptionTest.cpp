#include "platform/ui/ScreenDescription.h"

#include <gtest/gtest.h>

#include <string>

using platform::ScreenDescription;
using platform::ScreenElement;
using platform::ScreenElementKind;

namespace {

// Every line prints its text through the one escaping rule of printed
// texts (its table is TextUtilsTest's); the element keeps the text itself.
TEST(ScreenDescriptionTest, ALineShowsItsTextEscapedAndTheElementKeepsIt) {
    const std::string text = "a.txt\r\nrow 1: caf\xE9\xE2\x80\xA8row 2: forged";
    ScreenDescription description;
    ScreenElement row;
    row.kind = ScreenElementKind::Row;
    row.text = text;
    description.add(row);
    EXPECT_EQ(description.text(), "row 0: a.txt\\r\\nrow 1: caf\\xE9\\u2028row 2: forged\n");
    EXPECT_EQ(description.elements()[0].text, text);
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
