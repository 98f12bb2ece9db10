/*
 * Checks at which occasions a store review is requested, and what the buttons of the rating alert
 * write. The count and thresholds are kept in the secure store, while askForReview notes the
 * version it last asked in among the user defaults. A table row plays several versions in sequence
 * on one running count, so both the count rule and the once-per-version rule are seen together.
 * The test of the alert handler calls it directly and reads the keys back.
 */
#include "promotion/CAskForReview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestContainer.h"
#include "core/CSecureValueStore.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIApplication.h"

namespace {

class CAskForReviewTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
    }
    // The application is ended while the container still stands, so its recorded requests and
    // opened URLs do not reach the next test.
    void TearDown() override {
        owner().end<platform::UIApplication>();
        TestContainer::TearDown();
    }
    static void store(const char* key, const std::optional<std::string>& value) {
        if (value) CSecureValueStore::storeSecureValueForKey(*value, key);
        else CSecureValueStore::deleteSecureKey(key);
    }
    static std::optional<std::string> stored(const char* key) { return CSecureValueStore::getSecureValueForKey(key); }
};

TEST_F(CAskForReviewTest, RequestedAtTheChosenCountsOncePerVersion) {
    // Occasions run in versions one after another; each request is noted by
    // the count stored at that occasion.
    struct Phase {
        std::string version;
        int occasions;
    };
    struct Case {
        const char* name;
        std::optional<std::string> count, first, next;
        std::vector<Phase> phases;
        std::vector<std::string> requestedAt;
    };
    // In the first row version 1.0 covers counts 1 to 65: 30 asks, and 60 is due but the version
    // was already asked in. Version 1.1 covers 66 to 95, so 90 asks. In the third row the versions
    // start at counts 1, 9 and 12, which gives 5, 9 and 12.
    const Case cases[] = {
        {"fresh store: 30, not 60 in the same version, then the first multiple after an update", std::nullopt,
         std::nullopt, std::nullopt, {{"1.0", 65}, {"1.1", 30}}, {"30", "90"}},
        {"first 5, next 0: only at 5, even after an update", std::nullopt, "5", "0", {{"1.0", 10}, {"1.1", 10}},
         {"5"}},
        {"first 5, next -1: at 5 and at the first occasion after each update", std::nullopt, "5", "-1",
         {{"1.0", 8}, {"1.1", 3}, {"1.2", 2}}, {"5", "9", "12"}},
        {"thresholds that are no numbers read 0: never", std::nullopt, "(null)", "(null)", {{"1.0", 40}}, {}},
        {"a count at the 64-bit end wraps to 0, a negative first is no overflow", "9223372036854775807", "-5",
         std::nullopt, {{"1.0", 27}}, {"25"}},
        {"a first near the lower 64-bit end and a huge interval", "3", "-9223372036854775808",
         "9223372036854775807", {{"1.0", 3}}, {}},
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(CAskForReview::kCountKey, c.count);
        store(CAskForReview::kFirstKey, c.first);
        store(CAskForReview::kNextKey, c.next);
        // Without this the version recorded by one row would silence the next, as the rows share
        // version names.
        defaults.removeObjectForKey(CAskForReview::kReviewedVersionKey);
        owner().end<platform::UIApplication>();  // an application that asked nothing yet
        auto& application = platform::UIApplication::sharedApplication();
        std::vector<std::string> requestedAt;
        for (const auto& phase : c.phases) {
            // A new object for each version stands for a new start of the updated application;
            // only stored values carry over. The lambda refers to phase, which outlives the
            // object.
            CAskForReview review([&phase] { return phase.version; });
            for (int i = 0; i < phase.occasions; ++i) {
                const size_t before = application.reviewRequestCount();
                const bool asked = review.askForReview();
                // The return value must agree with the application: true means exactly one more
                // request, false means none.
                EXPECT_EQ(asked, application.reviewRequestCount() == before + 1);
                if (asked) {
                    requestedAt.push_back(stored(CAskForReview::kCountKey).value_or("?"));
                    EXPECT_EQ(defaults.stringForKey(CAskForReview::kReviewedVersionKey), phase.version);
                }
            }
        }
        EXPECT_EQ(requestedAt, c.requestedAt);
        // Defaults stand in for absent thresholds; they are not stored.
        EXPECT_EQ(stored(CAskForReview::kFirstKey), c.first);
        EXPECT_EQ(stored(CAskForReview::kNextKey), c.next);
    }
}

TEST_F(CAskForReviewTest, TheRatingAlertHandlerWritesItsKeys) {
    struct Case {
        int64_t button;
        std::optional<std::string> reviewedVersion, dontAsk, later;
    };
    // Buttons 0 and 2 write the same keys: the version and the mark not to ask again. Button 1
    // writes only the mark for later.
    const Case cases[] = {
        {0, "2.0", "YES", std::nullopt},
        {1, std::nullopt, std::nullopt, "YES"},
        {2, "2.0", "YES", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared for each button, so an expected absence shows that the handler did not write the
        // key.
        for (const char* key : {CAskForReview::kReviewedVersionKey, "Quillmere_DontAskForReview",
                                "Quillmere_ReviewLater", "ReviewLauchTimeCount"}) {
            CSecureValueStore::deleteSecureKey(key);
        }
        CAskForReview review([] { return std::string("2.0"); });
        platform::UIAlertView alert;
        review.alertViewClickedButtonAtIndex(alert, c.button);
        // The handler's version is read from the secure store, not from the user defaults used by
        // the test above.
        EXPECT_EQ(stored(CAskForReview::kReviewedVersionKey), c.reviewedVersion);
        EXPECT_EQ(stored("Quillmere_DontAskForReview"), c.dontAsk);
        EXPECT_EQ(stored("Quillmere_ReviewLater"), c.later);
        // The launch count is set to "0" whichever button is pressed.
        EXPECT_EQ(stored("ReviewLauchTimeCount"), std::optional<std::string>("0"));
        // No store page is configured here: nothing is opened.
        EXPECT_TRUE(platform::UIApplication::sharedApplication().openedURLs().empty());
    }
}

}  // namespace
