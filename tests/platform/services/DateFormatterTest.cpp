/*
 * Checks that dates are formatted and parsed by pattern, locale and time zone, and that formatters
 * are reused through a cache. Most expectations rest on one fixed instant, written out in several
 * zones and parsed back to the same number of seconds. The local zone comes from the TZ variable
 * of the process, so the fixture saves it, sets New York and restores it at the end. The cache
 * tests compare the returned handles to tell a reused formatter from a new one, then format with
 * them to show that they still work.
 */
#include "platform/services/DateFormatter.h"
#include "platform/services/DateFormatterCache.h"
#include "platform/services/InstanceOwner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

using platform::Date;
using platform::DateFormatter;
using platform::DateFormatterCache;

namespace {

// 2024-03-06 02:41:00 UTC, that is 2024-03-05 21:41 in New York.
constexpr double kEvening = 1709692860.0;

class DateFormatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string before setZone runs, because setenv may overwrite or
        // move the text that getenv points to.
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
    // Empty when TZ was not set at all, which TearDown must restore with unsetenv; a TZ set to an
    // empty text is a different state.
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
        // The pattern drops seconds, yet the round trip is exact because kEvening falls on a whole
        // minute (1709692860 = 28494881 * 60).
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
    // Paris is one hour ahead of UTC in March, so the instant is 03:41 on the 6th there, while New
    // York still has the 5th.
    EXPECT_EQ(french.format(Date(kEvening)), "6 mars 2024");

    EXPECT_FALSE(DateFormatter("yyyy", "en_US", "No/Such_Zone").isValid());
    EXPECT_EQ(DateFormatter("yyyy", "en_US", "No/Such_Zone").format(Date(0)), "");
}

TEST_F(DateFormatterTest, TextsThatDoNotMatchParseToNothing) {
    DateFormatter f("MMM dd, yyyy hh:mm a");
    // Parsing must use up the whole text and must not roll values over: February 2024 has 29 days,
    // so the 30th is refused rather than read as 1 March, and hour 13 does not fit a twelve-hour
    // clock.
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
                // Each thread works on its own day and each round on its own second, so a result
                // mixed up between threads cannot match. For t = 2 and i = 5 the instant is
                // kEvening + 172805.
                Date d(kEvening + t * 86400.0 + i);
                auto back = f.parse(f.format(d));
                if (!back || back->timeIntervalSince1970() != d.timeIntervalSince1970()) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One formatter per pattern, locale and zone; a changed local zone gets a
// formatter of its own that formats as a new one would.
TEST_F(DateFormatterTest, CacheKeepsOneFormatterPerKindAndFollowsTheLocalZone) {
    DateFormatterCache cache;
    // Without a zone argument the formatter follows the local zone, which is why the same request
    // after setZone below must give another one.
    const auto local = cache.formatter("MMM dd, yyyy hh:mm a", "en_US");
    EXPECT_EQ(cache.formatter("MMM dd, yyyy hh:mm a", "en_US"), local);
    EXPECT_NE(cache.formatter("MMM dd, yyyy HH:mm", "en_US"), local);
    EXPECT_NE(cache.formatter("MMM dd, yyyy hh:mm a", "fr_FR"), local);
    // A fixed zone named like the local one is another formatter.
    EXPECT_NE(cache.formatter("MMM dd, yyyy hh:mm a", "en_US", std::string("America/New_York")), local);
    EXPECT_EQ(local->format(Date(kEvening)), "Mar 05, 2024 09:41 PM");

    setZone("Asia/Tokyo");
    const auto tokyo = cache.formatter("MMM dd, yyyy hh:mm a", "en_US");
    EXPECT_NE(tokyo, local);
    EXPECT_EQ(tokyo->format(Date(kEvening)), DateFormatter("MMM dd, yyyy hh:mm a").format(Date(kEvening)));
    EXPECT_EQ(tokyo->format(Date(kEvening)), "Mar 06, 2024 11:41 AM");
    auto back = tokyo->parse("Mar 06, 2024 11:41 AM");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeIntervalSince1970(), kEvening);
}

TEST_F(DateFormatterTest, CacheStartsAfreshPastItsLimitAndStillAnswers) {
    DateFormatterCache cache;
    const auto first = cache.formatter("yyyy", "en_US", std::string("UTC"));
    // The quoted number makes each pattern distinct but valid. Together with the first formatter
    // that is one more than the limit, so the first must have been dropped from the cache.
    for (size_t i = 0; i < DateFormatterCache::kMaxFormatters; ++i)
        ASSERT_TRUE(cache.formatter("yyyy '" + std::to_string(i) + "'", "en_US", std::string("UTC"))->isValid());
    const auto again = cache.formatter("yyyy", "en_US", std::string("UTC"));
    EXPECT_NE(again, first);
    EXPECT_EQ(again->format(Date(kEvening)), "2024");
    // A formatter handed out earlier stays usable.
    EXPECT_EQ(first->format(Date(kEvening)), "2024");
}

TEST_F(DateFormatterTest, SharedFormattersLiveInTheCurrentOwner) {
    platform::InstanceOwner owner;
    const auto a = DateFormatterCache::sharedFormatter("yyyy-MM-dd", "en_US_POSIX", std::string("UTC"));
    EXPECT_EQ(DateFormatterCache::sharedFormatter("yyyy-MM-dd", "en_US_POSIX", std::string("UTC")), a);
    EXPECT_EQ(a->format(Date(kEvening)), "2024-03-06");
    {
        // A newer owner has a cache of its own.
        platform::InstanceOwner newer;
        EXPECT_NE(DateFormatterCache::sharedFormatter("yyyy-MM-dd", "en_US_POSIX", std::string("UTC")), a);
    }
    // Once the newer owner is gone the outer one is current again, with its cache intact.
    EXPECT_EQ(DateFormatterCache::sharedFormatter("yyyy-MM-dd", "en_US_POSIX", std::string("UTC")), a);
}

}  // namespace
