#include "platform/services/RegularExpression.h"

#include <gtest/gtest.h>

using platform::RegularExpression;
using Result = RegularExpression::Result;

TEST(RegularExpression, MatchesAnywhereWithoutOptions) {
    struct Case {
        const char* pattern;
        const char* text;
        Result expected;
    } cases[] = {
        {"\\d+", "21", Result::Match},
        {"\\d+", "port 21 here", Result::Match},  // a match anywhere counts
        {"\\d+", "-5", Result::Match},
        {"\\d+", "none", Result::NoMatch},
        {"\\d+", "", Result::NoMatch},
        {"^[a-z]+$", "abc", Result::Match},
        {"^[a-z]+$", "Abc", Result::NoMatch},  // no case folding
        {"^[a-z]+$", "abc\ndef", Result::NoMatch},  // no multi-line anchors
        {"h.st", "h\xc3\xa9st", Result::Match},  // one character, not one byte
        {"(", "anything", Result::BadPattern},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegularExpression::find(c.pattern, c.text), c.expected) << c.pattern << " on " << c.text;
    }
    EXPECT_TRUE(RegularExpression::matches("\\d+", "8"));
    EXPECT_FALSE(RegularExpression::matches("(", "("));
}

TEST(RegularExpression, SearchThatBacktracksTooLongIsStoppedAndCountsAsNoMatch) {
    // Nested repetition that fails only at the end: about 2^n steps.
    const std::string text = std::string(60, 'a') + "!";
    EXPECT_EQ(RegularExpression::find("^(a+)+$", text, std::chrono::milliseconds(20)), Result::TimedOut);
    EXPECT_FALSE(RegularExpression::matches("^(a+)+$", text, std::chrono::milliseconds(20)));
    // The same pattern still answers quickly where it can.
    EXPECT_EQ(RegularExpression::find("^(a+)+$", std::string(60, 'a')), Result::Match);
}
