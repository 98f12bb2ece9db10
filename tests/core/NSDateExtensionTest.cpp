#include "core/NSDateExtension.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(NSDateExtension, ISO8601Reading) {
    const double base = 1709631667;  // 2024-03-05T09:41:07Z
    struct Case { const char* text; std::optional<double> seconds; };
    const Case cases[] = {
        {"2024-03-05T09:41:07Z", base},
        {"2024-03-05T09:41:07.25Z", base + 0.25},
        {"2024-03-05T09:41:07.1234567Z", base + 0.1234567},
        {"2024-03-05T11:41:07+02:00", base},
        {"2024-03-05T04:41:07-0500", base},
        {"2024-03-05T09:41:07", base},
        {"2024-03-05", base - (9 * 3600 + 41 * 60 + 7)},
        {"2024-03-05T09:41:07,5Z", base + 0.5},
        {"2024-03-05 09:41", base - 7},
        // Digits past the ninth are read past.
        {"2024-03-05T09:41:07.12345678999999Z", base + 0.123456789},
        {"2024-13-05T09:41:07Z", std::nullopt},
        {"05.03.2024", std::nullopt},
        {"", std::nullopt},
        {"2024-03-05T09:41:07.Z", std::nullopt},
        {"2024-03-05T09:41:07+2", std::nullopt},
        {"2024-03-05T09:41:07Z ", std::nullopt},
        {"+024-03-05", std::nullopt},
        {"2024-03-05T9:41:07Z", std::nullopt},
    };
    for (const auto& c : cases) {
        auto date = NSDateExtension::dateWithISO8601String(c.text);
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        if (date) {
            EXPECT_NEAR(date->timeIntervalSince1970(), *c.seconds, 1e-6) << c.text;
        }
    }
}

// Texts from a hostile reply: each gives no date instead of ending the
// process (an underflowing fraction once threw, a very long fraction once
// overflowed the stack of the pattern matcher).
TEST(NSDateExtension, ISO8601ReadingRefusesHostileText) {
    const std::string underflow = "2024-03-05T09:41:07." + std::string(400, '0') + "1Z";
    const std::string longFraction = "2024-03-05T09:41:07." + std::string(30000, '7') + "Z";
    const std::string overLong = "2024-03-05T09:41:07Z" + std::string(100000, ' ');
    const std::string digitsOnly(100000, '9');
    for (const std::string* text : {&underflow, &longFraction, &overLong, &digitsOnly})
        EXPECT_EQ(NSDateExtension::dateWithISO8601String(*text), std::nullopt) << text->substr(0, 40);
}

TEST(NSDateExtension, TextsRoundTrip) {
    setenv("TZ", "Asia/Kolkata", 1);
    const platform::Date date(1709631667);
    EXPECT_EQ(NSDateExtension::ISO8601String(date), "2024-03-05T15:11:07+05:30");
    EXPECT_EQ(NSDateExtension::dateWithISO8601String(NSDateExtension::ISO8601String(date)), date);
    EXPECT_EQ(NSDateExtension::RFC822StringGMT(date), "Tue, 05 Mar 2024 09:41:07 GMT");
    EXPECT_EQ(NSDateExtension::dateWithRFC2822String(NSDateExtension::RFC822String(date)), date);
    EXPECT_EQ(NSDateExtension::dateWithRFC2822String("Tue, 05 Mar 2024 09:41:07 +0000"), date);
    EXPECT_EQ(NSDateExtension::dateWithRFC2822String("not a date"), std::nullopt);
}

TEST(NSDateExtension, DayArithmetic) {
    setenv("TZ", "UTC", 1);
    const platform::Date date(1709631667);
    EXPECT_EQ(NSDateExtension::dateYesterday(date), date.addingTimeInterval(-86400));
    EXPECT_EQ(NSDateExtension::dateWithRelativeDay(date, 3), date.addingTimeInterval(3 * 86400));
    EXPECT_TRUE(NSDateExtension::isSameCalendarDayAsDate(date, date.addingTimeInterval(86399)));
    EXPECT_FALSE(NSDateExtension::isSameCalendarDayAsDate(date, date.addingTimeInterval(-86400)));
}

}  // namespace
