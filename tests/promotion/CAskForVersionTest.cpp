/*
 * Checks how version texts are compared and which update alert follows from the stored minimum and
 * latest versions. A test stores the two versions, calls the check with a running version, lets
 * the animations finish, and then reads the shown dialogs by tag. The alert manager, the dialog
 * layer and the application are shared state, so they are ended where a test or row must start
 * clean. The later tests press the alerts' buttons and check that a registered alert holds back
 * another check.
 */
#include "promotion/CAskForVersion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CSecureValueStore.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"

namespace {

class CAskForVersionTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // An alert left registered would hold back the check, so every test begins without the old
        // manager.
        owner().end<CAlertViewManager>();
    }
    void TearDown() override {
        owner().end<CAlertViewManager>();
        owner().end<platform::UIApplication>();
        UITest::TearDown();
    }
    // An absent version deletes its key, so a row with nothing stored does not see the versions of
    // the row before.
    static void storeVersions(const std::optional<std::string>& minimum, const std::optional<std::string>& latest) {
        for (auto [key, value] : {std::pair{CAskForVersion::kMinimumVersionKey, minimum},
                                  std::pair{CAskForVersion::kLatestVersionKey, latest}}) {
            if (value) CSecureValueStore::storeSecureValueForKey(*value, key);
            else CSecureValueStore::deleteSecureKey(key);
        }
    }
    // Reads only dialogs on show, so callers run finishAnimations first.
    static std::vector<int64_t> shownTags() {
        std::vector<int64_t> tags;
        for (const auto& dialog : platform::DialogView::shownDialogs()) tags.push_back(dialog->tag());
        return tags;
    }
};

TEST_F(CAskForVersionTest, VersionsCompareByComponentsAsIntegers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Components compare as numbers, so 10 is above 9 in "1.10" and "1.9". A missing component
    // counts as 0, text after the digits is ignored, and a component with no digits reads 0. In
    // the last row the first component is held at 9223372036854775807, so both sides tie there and
    // 1 against 2 decides.
    const Case cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"1.2", "1.15", -1}, {"1.2", "1.2.0", 0}, {"2.1.3", "2.1", 1},
        {"(null)", "0", 0}, {"1.0", "1.0", 0},   {"10", "9.99", 1},   {"1.2beta", "1.2", 0},
        {"99999999999999999999.1", "9223372036854775807.2", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CAskForVersion::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
}

TEST_F(CAskForVersionTest, StoredVersionsDecideTheAlert) {
    struct Case {
        const char* name;
        std::optional<std::string> minimum, latest;
        std::string running;
        std::vector<int64_t> tags;
    };
    const int64_t required = CAskForVersion::kRequiredTag;
    const int64_t available = CAskForVersion::kAvailableTag;
    // Below the minimum only the required alert appears: 1.9 is also older than the latest 2.0,
    // yet the second tag is not expected. With just a minimum of 2.0 stored, a running 1.0 gets no
    // alert, so both versions must be present.
    const Case cases[] = {
        {"all equal", "1.0", "1.0", "1.0", {}},
        {"newer published", "1.0", "1.5", "1.2", {available}},
        {"below the minimum", "2.0", "2.0", "1.9", {required}},
        {"1.10 is newer than 1.9", "1.0", "1.10", "1.9", {available}},
        {"1.10 is not below a minimum of 1.9", "1.9", "1.10", "1.10", {}},
        {"1.2 equals 1.2.0", "1.2.0", "1.2", "1.2", {}},
        {"texts that are no versions", "(null)", "(null)", "1.0", {}},
        {"nothing stored", std::nullopt, std::nullopt, "0.1", {}},
        {"only one stored", "2.0", std::nullopt, "1.0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are ended for each row: the manager for its registered alerts, the layer for the
        // dialogs still on show.
        owner().end<CAlertViewManager>();
        owner().end<platform::DialogView::Layer>();
        storeVersions(c.minimum, c.latest);
        auto prompt = std::make_shared<CAskForVersion>();
        prompt->checkForVresion(c.running);
        finishAnimations();
        EXPECT_EQ(shownTags(), c.tags);
        // A second check while the alert is registered adds nothing.
        prompt->checkForVresion(c.running);
        finishAnimations();
        EXPECT_EQ(CAlertViewManager::sharedInstance()->pendingCount(), static_cast<int64_t>(c.tags.size()));
    }
}

TEST_F(CAskForVersionTest, TheRequiredUpdatesButtonAsksToEndTheProcess) {
    storeVersions("2.0", "2.0");
    auto prompt = std::make_shared<CAskForVersion>();
    prompt->checkForVresion("1.9");
    finishAnimations();
    auto dialogs = platform::DialogView::shownDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The required alert has its update button at index 0. Pressing it leaves one end request with
    // the value 0, which the application records and the test can read.
    EXPECT_TRUE(dialogs[0]->pressButtonAtIndex(0));
    finishAnimations();
    EXPECT_EQ(platform::UIApplication::sharedApplication().endRequests(), std::vector<int>{0});
}

TEST_F(CAskForVersionTest, RemindTakesTheAlertAwayAndTheNextCheckShowsItAgain) {
    storeVersions("1.0", "1.5");
    auto prompt = std::make_shared<CAskForVersion>();
    prompt->checkForVresion("1.2");
    finishAnimations();
    ASSERT_EQ(shownTags(), std::vector<int64_t>{CAskForVersion::kAvailableTag});
    EXPECT_TRUE(platform::DialogView::shownDialogs()[0]->pressButtonAtIndex(0));
    finishAnimations();
    // The alert leaves the screen and the manager's register as well. Were it still registered,
    // the check further down could not show it again.
    EXPECT_TRUE(shownTags().empty());
    EXPECT_EQ(CAlertViewManager::sharedInstance()->pendingCount(), 0);
    // The remind button must neither open a page nor ask the process to end.
    EXPECT_TRUE(platform::UIApplication::sharedApplication().openedURLs().empty());
    EXPECT_TRUE(platform::UIApplication::sharedApplication().endRequests().empty());
    prompt->checkForVresion("1.2");
    finishAnimations();
    EXPECT_EQ(shownTags(), std::vector<int64_t>{CAskForVersion::kAvailableTag});
}

TEST_F(CAskForVersionTest, ARegisteredReviewAlertHoldsTheCheckUntilItGoes) {
    storeVersions("1.0", "1.5");
    // The test keeps its own pointer to the review alert, so that it can press the button later.
    // The delegate is empty, as nothing needs to hear of the press.
    auto review = std::make_shared<platform::UIAlertView>("Rate", "", std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                          std::optional<std::string>("OK"));
    CAlertViewManager::sharedInstance()->registrationUserObject(review, CAlertUserObject("ReviewAlert"));
    finishAnimations();
    auto prompt = std::make_shared<CAskForVersion>();
    prompt->checkForVresion("1.2");
    finishAnimations();
    // The one pending alert is the review alert: the version check added none of its own.
    EXPECT_EQ(CAlertViewManager::sharedInstance()->pendingCount(), 1);
    EXPECT_TRUE(review->pressButtonAtIndex(0));
    finishAnimations();
    // The check is called anew once the review alert is gone; now the available alert appears,
    // since 1.5 is newer than 1.2.
    prompt->checkForVresion("1.2");
    finishAnimations();
    EXPECT_EQ(shownTags(), std::vector<int64_t>{CAskForVersion::kAvailableTag});
}

}  // namespace
