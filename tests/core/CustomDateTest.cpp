/*
 * Pins down the date helpers: formatting that ignores the caller's pattern, parsing of the same
 * fixed form, day arithmetic on the local calendar, and month names. Results depend on the process
 * time zone, which the fixture sets to UTC before every test.
 */
#include "core/CustomDate.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CustomDateTest : public ::testing::Test {
protected:
    // Set again for each test because one of them switches the zone to Berlin.
    void SetUp() override { setenv("TZ", "UTC", 1); }
    const platform::Date march5 = platform::Date(1709675460);  // 2024-03-05 21:51:00 UTC
};

TEST_F(CustomDateTest, OnlyTwoPatternsAreUsed) {
    EXPECT_EQ(CustomDate::stringFromDateDateFormat(march5, "yyyy"), "Mar 05, 2024 09:51 PM");
    EXPECT_EQ(CustomDate::stringFromDateDateFormat(march5, "LLL dd, yyyy hh:mm a"), "Mar 05, 2024 09:51 PM");
    // rfind with position 0 is a prefix test, so the zone text after the last space is left open.
    EXPECT_EQ(CustomDate::stringFromDate(march5).rfind("2024-03-05 21:51:00 ", 0), 0u);
    // 21:51 UTC plus 9 hours is 06:51 on the next day in Tokyo.
    EXPECT_EQ(CustomDate::stringFromDateLocaleTimeZoneDateFormat(march5, std::nullopt, "Asia/Tokyo", "x"),
              "Mar 06, 2024 06:51 AM");
}

TEST_F(CustomDateTest, ParsingRoundTripsAndRejectsOtherTexts) {
    auto text = CustomDate::stringFromDateDateFormat(march5, "any");
    auto back = CustomDate::dateFromStringDateFormat(text, "any");
    ASSERT_TRUE(back);
    // The text stops at minutes; the trip is exact only because march5 has zero seconds.
    EXPECT_DOUBLE_EQ(back->timeIntervalSince1970(), march5.timeIntervalSince1970());
    EXPECT_FALSE(CustomDate::dateFromStringDateFormat("2024-03-05", "yyyy-MM-dd"));
    EXPECT_FALSE(CustomDate::dateFromString(""));
}

TEST_F(CustomDateTest, AddingDaysKeepsTheWallClockTime) {
    setenv("TZ", "Europe/Berlin", 1);
    const platform::Date beforeChange(1711447200);  // 2024-03-26 11:00 in Berlin (UTC+1)
    auto later = CustomDate::dateByAddingDaysDaysToAdd(beforeChange, 7);  // past the change to UTC+2
    // 11:00 at UTC+1 to 11:00 at UTC+2 is one hour short of seven full days: 604800 - 3600 =
    // 601200 seconds.
    EXPECT_DOUBLE_EQ(later.timeIntervalSince(beforeChange), 7 * 86400.0 - 3600.0);
    auto earlier = CustomDate::dateByAddingDaysDaysToAdd(march5, -5);
    EXPECT_DOUBLE_EQ(march5.timeIntervalSince(earlier), 5 * 86400.0);
}

TEST_F(CustomDateTest, MonthNumbers) {
    struct Case { const char* text; int number; };
    // Names match whole and by case, and 0 means no month.
    const Case cases[] = {{"Jan", 1}, {"June", 6}, {"Jun", 6}, {"Sept", 9}, {"Dec", 12},
                          {"jun", 0}, {"JAN", 0},  {"", 0},    {"Janu", 0}};
    for (const auto& c : cases) EXPECT_EQ(CustomDate::numberOfMonthString(c.text), c.number) << c.text;
}

}  // namespace
