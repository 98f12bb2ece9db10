/*
 * Follows full screen advertisements from the request to the screen and back, in a launched
 * application with a simulated ad network. An interstitial is loaded, kept by its holder,
 * presented at a later occasion and replaced by a new load when it closes or is refused. The tests
 * read the held object and the number of loads after each step. Answers arrive only when the run
 * loop runs, and presentations settle in finishAnimations, so a check placed before either of
 * these sees the state in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/services/InstanceOwner.h"
#include "platform/ui/AdNetwork.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "promotion/AppOpenAdManager.h"
#include "promotion/CustomAdMobBannerNew.h"
#include "promotion/P_InterstitialMgr.h"
#include "shell/ShellTestSupport.h"

using platform::AdNetwork;
using platform::RunLoop;

namespace {

class FullScreenAdvertisementTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
    }
    void TearDown() override {
        ShellTest::TearDown();
    }
    static size_t interstitialLoads() { return AdNetwork::shared().loadCount(AdNetwork::Format::Interstitial); }
    // Looks up the holder without making one. The result is null both when there is no holder yet
    // and when the holder has no ad.
    static std::shared_ptr<platform::InterstitialAd> held() {
        auto holder = platform::InstanceOwner::installed<P_InterstitialMgr>();
        return holder ? holder->pVC_interstitial() : nullptr;
    }
    // A screen presented by the framework, as a flow over the home menu.
    std::shared_ptr<platform::UIViewController> presentedScreen(const std::shared_ptr<CAppDelegate>& delegate) {
        auto screen = std::make_shared<platform::UIViewController>();
        delegate->cframework()->presentViewController(screen, false);
        finishAnimations();
        return screen;
    }
    static bool statusBarHidden() { return platform::UIApplication::sharedApplication().isStatusBarHidden(); }
};

TEST_F(FullScreenAdvertisementTest, TheFirstOccasionLoadsTheSecondShowsAndCloseLoadsTheNext) {
    auto delegate = launch();
    auto screen = presentedScreen(delegate);
    // Nothing is held yet, so this occasion only starts a load. The count rises at once, while the
    // ad itself comes when the loop runs.
    CustomAdMobBannerNew::showInterstitial(screen);
    EXPECT_EQ(interstitialLoads(), 1u);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    RunLoop::main().runUntilIdle();
    ASSERT_NE(held(), nullptr);

    // Keeps the first ad alive past its release, so that the later comparison is between two
    // distinct objects.
    auto shownAd = held();
    CustomAdMobBannerNew::showInterstitial(screen);
    finishAnimations();
    auto shown = screen->presentedViewController();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(statusBarHidden());
    // Still 1: presenting does not load the next ad, closing does.
    EXPECT_EQ(interstitialLoads(), 1u);
    EXPECT_NE(platform::ScreenDescriber::describeView(shown->view()).text().find("Advertisement"), std::string::npos);

    // Close: the status bar comes back, the ad is let go and the next one
    // loads (and arrives while the screen goes).
    std::shared_ptr<platform::UIButton> close;
    // The screen offers no accessor for its button, so it is found by its title among the direct
    // subviews.
    for (const auto& view : shown->view()->subviews()) {
        auto button = std::dynamic_pointer_cast<platform::UIButton>(view);
        if (button && button->currentTitle() == "Close") close = button;
    }
    ASSERT_NE(close, nullptr);
    close->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    finishAnimations();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(statusBarHidden());
    EXPECT_NE(held(), shownAd);
    // One load came from the first occasion and one from closing.
    EXPECT_EQ(interstitialLoads(), 2u);
}

TEST_F(FullScreenAdvertisementTest, TheLaterOfTwoLoadsIsHeld) {
    launch();
    CustomAdMobBannerNew::loadInterstitial();
    RunLoop::main().runUntilIdle();
    auto first = held();
    ASSERT_NE(first, nullptr);
    // A due occasion while none is ready starts one more load; so does this.
    CustomAdMobBannerNew::loadInterstitial();
    CustomAdMobBannerNew::loadInterstitial();
    RunLoop::main().runUntilIdle();
    EXPECT_NE(held(), nullptr);
    EXPECT_NE(held(), first);
    EXPECT_EQ(interstitialLoads(), 3u);
    // A failed load leaves the held one and is not retried.
    auto kept = held();
    // The failing load still counts as the fourth. A retry would make it five, and dropping the
    // held ad would change the pointer.
    AdNetwork::shared().setAnswer(AdNetwork::Answer::Error);
    CustomAdMobBannerNew::loadInterstitial();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(held(), kept);
    EXPECT_EQ(interstitialLoads(), 4u);
}

TEST_F(FullScreenAdvertisementTest, OnThePadTheFrameworkPresentsWhateverScreenCalled) {
    usePad();
    auto delegate = launch();
    auto framework = delegate->cframework();
    // A flow over the centre pane calls, from inside its navigation stack.
    auto screen = std::make_shared<platform::UIViewController>();
    // The calling screen sits inside a navigation controller that the framework presented, so it
    // is clearly not the framework itself that asks.
    framework->rootViewPresentViewControllerReserveDetailView(std::make_shared<platform::UINavigationController>(screen), false);
    finishAnimations();
    CustomAdMobBannerNew::loadInterstitial();
    RunLoop::main().runUntilIdle();
    CustomAdMobBannerNew::showInterstitial(screen);
    finishAnimations();
    ASSERT_NE(held(), nullptr);
    // The screen was passed as the caller, yet the framework is the presenter. The ad stays held
    // while it is on view.
    EXPECT_EQ(held()->presenter(), framework);
    EXPECT_NE(framework->presentedViewController(), nullptr);
    // On the pad the status bar stays visible, while the phone hides it during the advertisement.
    EXPECT_FALSE(statusBarHidden());
}

TEST_F(FullScreenAdvertisementTest, ARefusedPresentationClearsReloadsAndShowsTheStatusBar) {
    auto delegate = launch();
    auto screen = presentedScreen(delegate);
    CustomAdMobBannerNew::loadInterstitial();
    RunLoop::main().runUntilIdle();
    auto refused = held();
    // Set after the load, so that there is a ready ad whose presentation can fail.
    AdNetwork::shared().setRefusePresentation(true);
    CustomAdMobBannerNew::showInterstitial(screen);
    // The refused ad is dropped within the call itself. Its replacement arrives only when
    // finishAnimations runs the loop, which is why the pointer is null here and a different one
    // below.
    EXPECT_EQ(held(), nullptr);
    finishAnimations();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_NE(held(), refused);
    EXPECT_EQ(interstitialLoads(), 2u);
    EXPECT_FALSE(statusBarHidden());
}

TEST_F(FullScreenAdvertisementTest, AppOpenAdvertisementsAreShownOnlyWhileFresh) {
    launch();
    const double hour = 3600;
    struct Case {
        const char* name;
        bool loadFirst;
        double age;
        bool shown;
        size_t loads;
    };
    // The limit of four hours is 14400 seconds. An age of 3.9 hours is 14040 and is shown, and
    // 14401 is too old. The old ad costs a second load for its replacement, and with no ad at all
    // the attempt to show one starts the only load.
    const Case cases[] = {
        {"no holder: nothing shown, a load", false, 0, false, 1},
        {"fresh", true, 3.9 * hour, true, 1},
        {"older than four hours", true, 4 * hour + 1, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are ended, so each row begins without an ad and with a count of zero.
        owner().end<AppOpenAdManager>();
        owner().end<AdNetwork>();
        if (c.loadFirst) {
            CustomAdMobBannerNew::loadAppOpenAd();
            // The ad has to arrive before the clock moves, or it would not have the age that the
            // row asks for.
            RunLoop::main().runUntilIdle();
            RunLoop::main().advanceBy(c.age);
        }
        EXPECT_EQ(CustomAdMobBannerNew::showAppOpenAd(), c.shown);
        EXPECT_EQ(AdNetwork::shared().loadCount(AdNetwork::Format::AppOpen), c.loads);
        finishAnimations();
        // Clears the screen for the next row, also after rows in which nothing was presented.
        CAppDelegate::sharedAppDelegate()->window()->rootViewController()->dismissViewControllerAnimated(false);
        finishAnimations();
    }
}

}  // namespace
