#include "platform/ui/ScreenDescription.h"

#include <gtest/gtest.h>

#include <string>

using platform::ScreenDescription;
using platform::ScreenElement;
using platform::ScreenElementKind;

namespace {

// A text from outside (a name a server gave) is printed as one line: its
// control characters escaped, everything else as it stands.
TEST(ScreenDescriptionTest, ControlCharactersInATextCannotEndItsLine) {
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"a.txt\r\nrow 1: forged.txt", "row 0: a.txt\\r\\nrow 1: forged.txt"},
        {std::string("nul\0after", 9), "row 0: nul\\x00after"},
        {"tab\tbell\x07" "del\x7F", "row 0: tab\\tbell\\x07del\\x7F"},
        {"caf\xC3\xA9 \xE2\x9C\x93 back\\slash", "row 0: caf\xC3\xA9 \xE2\x9C\x93 back\\slash"},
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

}  // namespace
