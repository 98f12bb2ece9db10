/*
 * Checks text comparison and search that follow the user's locale: equality and order without case
 * or accents, substring search, sorting, and sort keys that must give the same order as the
 * comparison. The locale is state that outlives a single test, so the fixture sets en_US before
 * each one and puts the former locale back afterwards. Tests that need another locale switch it
 * midway and rely on that restore.
 */
#include "platform/services/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Collation;

namespace {

class CollationTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Collation::userLocale();
        Collation::setUserLocale("en_US");
    }
    void TearDown() override { Collation::setUserLocale(saved_); }
    std::string saved_;
};

TEST_F(CollationTest, InsensitiveCompareIgnoresCaseAndAccents) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"R\xC3\xA9sum\xC3\xA9", "resume", 0},
        {"ABC", "abc", 0},
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom", 0},
        {"apple", "Banana", -1},
        {"zeta", "\xC3\x89ta", 1},
        {"", "a", -1},
    };
    // Each pair is compared both ways, so the results must be exactly -1, 0 or 1: "apple" against
    // "Banana" gives -1 and the swap must give 1. Plain byte order would fail here, as capital B
    // (0x42) comes before small a (0x61).
    for (const auto& c : cases) {
        EXPECT_EQ(Collation::compareInsensitive(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Collation::compareInsensitive(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST_F(CollationTest, ContainsIgnoresCaseAndAccents) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool found;
    };
    // The \x65 is a plain letter e: a hex escape takes every hex digit after it, so \xA9e would
    // read as one number. An empty needle counts as not found.
    const Case cases[] = {
        {"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65.pdf", "BRULEE", true},
        {"Holiday Photos", "photo", true},
        {"na\xC3\xAFve", "NAIVE", true},
        {"report.txt", "rapport", false},
        {"abc", "", false},
        {"", "a", false},
        {"short", "much longer needle", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Collation::containsInsensitive(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
    // A process started under LANG=C runs in the POSIX variant, which would
    // tell capitals from small letters at the first level.
    Collation::setUserLocale("en_US_POSIX");
    EXPECT_TRUE(Collation::containsInsensitive("notes", "NOT"));
    EXPECT_TRUE(Collation::containsInsensitive("Cafe.txt", "\xC3\x89"));
    EXPECT_EQ(Collation::compareInsensitive("abc", "ABC"), 0);
}

TEST_F(CollationTest, LocalizedSortOrder) {
    std::vector<std::string> names = {"ABE", "abd", "\xC3\x81\x62\x63"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Collation::localizedCaseInsensitiveCompare(a, b) < 0;
    });
    // The first two letters differ only in case and accent, so c, d and e in third place decide.
    // Byte order would put "ABE" first instead.
    EXPECT_EQ(names, (std::vector<std::string>{"\xC3\x81\x62\x63", "abd", "ABE"}));

    EXPECT_EQ(Collation::localizedCaseInsensitiveCompare("File", "file"), 0);
    EXPECT_NE(Collation::localizedCaseInsensitiveCompare("resume", "r\xC3\xA9sum\xC3\xA9"), 0);
    EXPECT_NE(Collation::localizedCompare("File", "file"), 0);
    EXPECT_EQ(Collation::localizedCompare("same", "same"), 0);

    // The user's locale decides: in Swedish "ö" sorts after "z".
    EXPECT_LT(Collation::localizedCompare("\xC3\xB6l", "zebra"), 0);
    Collation::setUserLocale("sv_SE");
    EXPECT_GT(Collation::localizedCompare("\xC3\xB6l", "zebra"), 0);
}

}  // namespace

namespace {

// The sort keys order every pair of texts as the comparison does, in two
// locales, for accents, case, invalid UTF-8, empty texts, digits, scripts and
// a name whose key passes the first buffer.
TEST_F(CollationTest, SortKeysOrderAsTheComparisonDoes) {
    const std::vector<std::string> texts{
        "ABE", "zebra", "abd", "\xC3\x81" "bc", "\xC3\x89" "clair", "eclair", "f", "", "a\xFF" "b", "a\xFF",
        "Stra\xC3\x9F" "e", "strasse", "\xE6\x97\xA5\xE6\x9C\xAC", "10", "9", "a b", "\xC3\xA4", "A", "a",
        std::string(700, 'x') + "a", std::string(700, 'x') + "B"};
    for (const char* locale : {"en_US", "sv_SE"}) {
        SCOPED_TRACE(locale);
        Collation::setUserLocale(locale);
        std::vector<std::string_view> views(texts.begin(), texts.end());
        const auto keys = Collation::localizedCaseInsensitiveSortKeys(views);
        ASSERT_EQ(keys.size(), texts.size());
        // A string comparison promises only the sign of its result, so both sides are reduced to
        // -1, 0 or 1 before they are matched.
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        for (size_t i = 0; i < texts.size(); ++i) {
            // Both orders of a pair and each text against itself are covered; texts that compare
            // equal, such as "A" and "a", must therefore have identical keys.
            for (size_t j = 0; j < texts.size(); ++j) {
                EXPECT_EQ(sign(keys[i].compare(keys[j])),
                          sign(Collation::localizedCaseInsensitiveCompare(texts[i], texts[j])))
                    << i << " " << j;
            }
        }
    }
}

}  // namespace
