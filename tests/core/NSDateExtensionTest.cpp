/*
 * Checks how dates are read from and written to ISO 8601 and RFC 822 text, moved by days and
 * formatted for a locale. The instant 1709631667, which is 2024-03-05T09:41:07Z, runs through the
 * tests, so their expected values can be compared. Locale texts need two tests working together:
 * NSDateExtensionLocales starts a child process per row of kLocaleCases, and
 * NSDateExtensionInLocale, run in that child, finds its row through QUILL_DATE_LOCALE_CASE. The
 * tests that set TZ change it for the whole process and do not put it back.
 */
#include "core/NSDateExtension.h"

#include "support/ChildRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(NSDateExtension, ISO8601Reading) {
    const double base = 1709631667;  // 2024-03-05T09:41:07Z
    struct Case { const char* text; std::optional<double> seconds; };
    // A zone may be written Z, +02:00 or -0500; without one the text is read as UTC. Missing parts
    // count as zero: the bare date is midnight, and "2024-03-05 09:41" is base - 7. Fields have
    // fixed widths, so a one-digit hour is refused, as is a trailing blank.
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
        // Stops at a mismatch, because the comparison below reads *c.seconds, which must then hold
        // a value.
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.text;
        if (date) {
            // Doubles of this size lie about 2.4e-7 apart, so a fraction such as .1234567 cannot
            // be held exactly; the tolerance leaves room for that.
            EXPECT_NEAR(date->timeIntervalSince1970(), *c.seconds, 1e-6) << c.text;
        }
    }
}

// Texts from a hostile reply: each gives no date instead of ending the
// process (an underflowing fraction once threw, a very long fraction once
// overflowed the stack of the pattern matcher).
TEST(NSDateExtension, ISO8601ReadingRefusesHostileText) {
    // The value of this fraction is 1e-401, below the smallest double. The 14-digit fraction
    // accepted above shows that passing nine digits is not by itself a reason to refuse.
    const std::string underflow = "2024-03-05T09:41:07." + std::string(400, '0') + "1Z";
    const std::string longFraction = "2024-03-05T09:41:07." + std::string(30000, '7') + "Z";
    const std::string overLong = "2024-03-05T09:41:07Z" + std::string(100000, ' ');
    const std::string digitsOnly(100000, '9');
    // The texts are listed by address to avoid copying them, and a failure prints just the first
    // 40 characters.
    for (const std::string* text : {&underflow, &longFraction, &overLong, &digitsOnly})
        EXPECT_EQ(NSDateExtension::dateWithISO8601String(*text), std::nullopt) << text->substr(0, 40);
}

TEST(NSDateExtension, TextsRoundTrip) {
    // Kolkata is 5 h 30 min ahead of UTC, so 09:41:07Z must be written as 15:11:07+05:30. The half
    // hour also checks the minutes of the offset.
    setenv("TZ", "Asia/Kolkata", 1);
    const platform::Date date(1709631667);
    EXPECT_EQ(NSDateExtension::ISO8601String(date), "2024-03-05T15:11:07+05:30");
    // The round trip can be compared exactly because the date has whole seconds; the written text
    // carries no fraction.
    EXPECT_EQ(NSDateExtension::dateWithISO8601String(NSDateExtension::ISO8601String(date)), date);
    EXPECT_EQ(NSDateExtension::RFC822StringGMT(date), "Tue, 05 Mar 2024 09:41:07 GMT");
    EXPECT_EQ(NSDateExtension::dateWithRFC2822String(NSDateExtension::RFC822String(date)), date);
    EXPECT_EQ(NSDateExtension::dateWithRFC2822String("Tue, 05 Mar 2024 09:41:07 +0000"), date);
    EXPECT_EQ(NSDateExtension::dateWithRFC2822String("not a date"), std::nullopt);
}

TEST(NSDateExtension, DayArithmetic) {
    // UTC has no daylight saving changes, so a calendar day is exactly 86400 seconds and the
    // expected dates can be computed by plain addition.
    setenv("TZ", "UTC", 1);
    const platform::Date date(1709631667);
    EXPECT_EQ(NSDateExtension::dateYesterday(date), date.addingTimeInterval(-86400));
    EXPECT_EQ(NSDateExtension::dateWithRelativeDay(date, 3), date.addingTimeInterval(3 * 86400));
    EXPECT_TRUE(NSDateExtension::isSameCalendarDayAsDate(date, date.addingTimeInterval(86399)));
    EXPECT_FALSE(NSDateExtension::isSameCalendarDayAsDate(date, date.addingTimeInterval(-86400)));
}

// The locale's texts, in the locale and zone this process was started with
// (ICU reads both once per process, so each pair runs in a child process).
struct LocaleCase {
    const char* lang;
    const char* zone;
    const char* shortDate;
    const char* mediumDate;
    const char* longDate;
    const char* fullDate;
    const char* shortTime;   // "\u202F" is the narrow blank before AM and PM
    const char* mediumTime;
    const char* mediumDateShortTime;
    const char* pattern;     // "EEEE d MMMM yyyy HH:mm"
    const char* minimalLate; // ISO8601MinimalString at 20:00 UTC
    // In seconds: 5 h 30 min is 19800, and five hours behind UTC is -18000. New York is still on
    // standard time on 5 March.
    double utcOffset;        // UTCDate minus the date
};

// The position of a row is its identity: the parent passes the index and the child looks the row
// up again, so both must run the same table.
const LocaleCase kLocaleCases[] = {
    {"en_US.UTF-8", "Asia/Kolkata", "3/5/24", "Mar 5, 2024", "March 5, 2024", "Tuesday, March 5, 2024",
     "3:11\u202FPM", "3:11:07\u202FPM", "Mar 5, 2024, 3:11\u202FPM", "Tuesday 5 March 2024 15:11", "2024-03-06",
     19800},
    {"en_US.UTF-8", "America/New_York", "3/5/24", "Mar 5, 2024", "March 5, 2024", "Tuesday, March 5, 2024",
     "4:41\u202FAM", "4:41:07\u202FAM", "Mar 5, 2024, 4:41\u202FAM", "Tuesday 5 March 2024 04:41", "2024-03-05",
     -18000},
    {"de_DE.UTF-8", "Asia/Kolkata", "05.03.24", "05.03.2024", "5. M\u00e4rz 2024", "Dienstag, 5. M\u00e4rz 2024",
     "15:11", "15:11:07", "05.03.2024, 15:11", "Dienstag 5 M\u00e4rz 2024 15:11", "2024-03-06", 19800},
    {"de_DE.UTF-8", "America/New_York", "05.03.24", "05.03.2024", "5. M\u00e4rz 2024",
     "Dienstag, 5. M\u00e4rz 2024", "04:41", "04:41:07", "05.03.2024, 04:41", "Dienstag 5 M\u00e4rz 2024 04:41",
     "2024-03-05", -18000},
};

TEST(NSDateExtensionInLocale, StylesPatternsAndZones) {
    const char* index = std::getenv("QUILL_DATE_LOCALE_CASE");
    // In an ordinary run the variable is absent and there is no row to check, so the test skips
    // instead of comparing against the wrong locale.
    if (index == nullptr) GTEST_SKIP() << "run by NSDateExtensionLocales in a child process";
    const LocaleCase& c = kLocaleCases[std::atoi(index)];
    using E = NSDateExtension;
    const platform::Date date(1709631667);  // 2024-03-05T09:41:07Z
    EXPECT_EQ(E::stringWithShortDateStyleFormat(date), c.shortDate);
    EXPECT_EQ(E::stringWithMediumDateStyleFormat(date), c.mediumDate);
    EXPECT_EQ(E::stringWithLongDateStyleFormat(date), c.longDate);
    EXPECT_EQ(E::stringWithFullDateStyleFormat(date), c.fullDate);
    EXPECT_EQ(E::stringWithShortTimeStyleFormat(date), c.shortTime);
    EXPECT_EQ(E::stringWithMediumTimeStyleFormat(date), c.mediumTime);
    // The long and full times add the zone's name; their start is the medium time.
    EXPECT_EQ(E::stringWithLongTimeStyleFormat(date).rfind(c.mediumTime, 0), 0u);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
    // with".
    EXPECT_EQ(E::stringWithFullTimeStyleFormat(date).rfind(c.mediumTime, 0), 0u);
    // The numbers are styles: here 2 selects the medium date and 1 the short time. With 0 for
    // both, neither part is written and the text is empty.
    EXPECT_EQ(E::stringWithDateStyleTimeStyle(date, 2, 1), c.mediumDateShortTime);
    EXPECT_EQ(E::stringWithDateStyleTimeStyle(date, 0, 0), "");
    EXPECT_EQ(E::stringWithFormat(date, "EEEE d MMMM yyyy HH:mm"), c.pattern);
    // The pattern has no seconds, so reading the text back loses the 7: 1709631667 becomes
    // 1709631660.
    EXPECT_EQ(E::dateWithStringFormat(c.pattern, "EEEE d MMMM yyyy HH:mm"), platform::Date(1709631660));
    EXPECT_EQ(E::dateWithStringFormat("not a date", "EEEE d MMMM yyyy HH:mm"), std::nullopt);

    // 20:00 UTC is 01:30 on the next day in Kolkata but 15:00 on the same day in New York, so the
    // two zones must give different dates.
    EXPECT_EQ(E::ISO8601MinimalString(platform::Date(1709668800)), c.minimalLate);
    EXPECT_EQ(E::RFC822StringUTC(date), "Tue, 05 Mar 2024 09:41:07 +0000");
    // The result is a shifted instant, not the same one in another zone: the offset is added to
    // the seconds. The quarter second shows that fractions survive.
    EXPECT_EQ(E::UTCDate(date.addingTimeInterval(0.25)), date.addingTimeInterval(0.25 + c.utcOffset));
}

TEST(NSDateExtensionLocales, TableHoldsUnderTwoLocalesAndTwoZones) {
    // Keeps a child from starting children of its own if this test is ever selected there.
    if (std::getenv("QUILL_DATE_LOCALE_CASE") != nullptr) GTEST_SKIP() << "already a child run";
    for (size_t i = 0; i < std::size(kLocaleCases); ++i) {
        const LocaleCase& c = kLocaleCases[i];
        // The LC_ names are listed beside TZ and LANG because LC_ settings take precedence over
        // LANG. EXPECT lets the remaining rows run after one fails, and the message names the
        // locale and zone.
        EXPECT_TRUE(quilltest::runTestsInChild(
            "NSDateExtensionInLocale.*", {"TZ=", "LANG=", "LC_"},
            {std::string("TZ=") + c.zone, std::string("LANG=") + c.lang, "QUILL_DATE_LOCALE_CASE=" + std::to_string(i)}))
            << "fails under " << c.lang << " " << c.zone;
    }
}

}  // namespace
