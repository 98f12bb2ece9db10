#include "platform/services/DateFormatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

using platform::Date;
using platform::DateFormatter;

namespace {

// 2024-03-06 02:41:00 UTC, that is 2024-03-05 21:41 in New York.
constexpr double kEvening = 1709692860.0;

class DateFormatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) savedTZ_ = tz;
        setZone("America/New_York");
    }
    void TearDown() override {
        if (savedTZ_) ::setenv("TZ", savedTZ_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    static void setZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    std::optional<std::string> savedTZ_;
};

TEST_F(DateFormatterTest, EnglishMonthNamesInTheLocalZone) {
    EXPECT_EQ(DateFormatter::localTimeZoneID(), "America/New_York");
    for (const char* pattern : {"MMM dd, yyyy hh:mm a", "LLL dd, yyyy hh:mm a"}) {
        DateFormatter f(pattern);
        ASSERT_TRUE(f.isValid());
        EXPECT_EQ(f.format(Date(kEvening)), "Mar 05, 2024 09:41 PM") << pattern;
        auto back = f.parse("Mar 05, 2024 09:41 PM");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->timeIntervalSince1970(), kEvening);
    }
    // A formatter made after the zone changed uses the new zone.
    setZone("Asia/Tokyo");
    EXPECT_EQ(DateFormatter("MMM dd, yyyy hh:mm a").format(Date(kEvening)), "Mar 06, 2024 11:41 AM");
}

TEST_F(DateFormatterTest, ExplicitLocaleAndZone) {
    DateFormatter utc("yyyy-MM-dd HH:mm:ss zzzz", "en_US_POSIX", "UTC");
    EXPECT_EQ(utc.format(Date(kEvening)), "2024-03-06 02:41:00 Coordinated Universal Time");
    EXPECT_EQ(utc.parse("2024-03-06 02:41:00 Coordinated Universal Time")->timeIntervalSince1970(), kEvening);

    DateFormatter french("d MMMM yyyy", "fr_FR", "Europe/Paris");
    EXPECT_EQ(french.format(Date(kEvening)), "6 mars 2024");

    EXPECT_FALSE(DateFormatter("yyyy", "en_US", "No/Such_Zone").isValid());
    EXPECT_EQ(DateFormatter("yyyy", "en_US", "No/Such_Zone").format(Date(0)), "");
}

TEST_F(DateFormatterTest, TextsThatDoNotMatchParseToNothing) {
    DateFormatter f("MMM dd, yyyy hh:mm a");
    const char* bad[] = {
        "",
        "2024-03-05 21:41",
        "Mar 05, 2024 09:41 PM and more",
        "Mar 05, 2024",
        "Foo 05, 2024 09:41 PM",
        "Feb 30, 2024 09:41 PM",
        "Mar 05, 2024 13:41 PM",
    };
    for (const char* text : bad) EXPECT_FALSE(f.parse(text)) << text;
}

TEST_F(DateFormatterTest, OneFormatterServesSeveralThreads) {
    DateFormatter f("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Date d(kEvening + t * 86400.0 + i);
                auto back = f.parse(f.format(d));
                if (!back || back->timeIntervalSince1970() != d.timeIntervalSince1970()) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
