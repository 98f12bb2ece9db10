/*
 * Checks how the banner placements choose a size, build their requests, lay themselves out and let
 * go of the shared banner, all against a simulated ad network. A shared banner keeps the size it
 * was made with, so a test that changes the options has to clear it and fetch it again. Requests
 * are recorded by the network as soon as they are made, but their answers arrive only when the
 * main run loop runs. The later tests cover the inert placement, which has no banner and loads
 * nothing, and the provider number in the application delegate that selects it.
 */
#include "promotion/CustomAdMobBannerNew.h"
#include "promotion/CustomAdMobBanner.h"
#include "promotion/CAskForFulliAD.h"
#include "platform/services/RunLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/services/NotificationCenter.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/AdNetwork.h"
#include "platform/ui/ScreenDescriber.h"
#include "promotion/CustomAdMobBannerPresented.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"

using platform::AdNetwork;
using platform::AdSize;
using platform::PlistValue;

namespace {

class CustomAdMobBannerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
    }
    void TearDown() override {
        ShellTest::TearDown();
    }
    // An empty value is handed on too, so that a row can take away an option set by an earlier
    // one. The row without a type depends on this, since type 2 was set just before it.
    static void setOption(const char* key, std::optional<PlistValue> value) {
        platform::UserDefaults::standard().setObject(key, value);
    }
};

TEST_F(CustomAdMobBannerTest, TheSizeIsChosenFromTheOptionsWhenTheBannerIsMade) {
    struct Case {
        const char* name;
        bool pad;
        double screenWidth;
        std::optional<PlistValue> type, height;
        AdSize::Kind kind;
        double width, bannerHeight;
    };
    // An inline banner takes the screen width and is at least 50 high: 30 becomes 50, 80 stays 80,
    // and no height gives 50. The fixed one is 320 by 100 on a screen of 320 as well as of 430, so
    // it does not follow the width. On the pad, type 2 still gives the anchored kind.
    const Case cases[] = {
        {"phone, inline with a height under 50", false, 390, int64_t(1), 30.0, AdSize::Kind::InlineAdaptive, 390, 50},
        {"phone, inline with a height of 80", false, 390, int64_t(1), 80.0, AdSize::Kind::InlineAdaptive, 390, 80},
        {"phone, inline without a height", false, 390, int64_t(1), std::nullopt, AdSize::Kind::InlineAdaptive, 390, 50},
        {"phone, fixed on a narrow screen", false, 320, int64_t(2), std::nullopt, AdSize::Kind::Fixed, 320, 100},
        {"phone, fixed on a wide screen", false, 430, int64_t(2), std::nullopt, AdSize::Kind::Fixed, 320, 100},
        {"phone, no type", false, 390, std::nullopt, std::nullopt, AdSize::Kind::AnchoredAdaptive, 390, 58},
        {"pad ignores the type", true, 1024, int64_t(2), std::nullopt, AdSize::Kind::AnchoredAdaptive, 1024, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ended before the reference below is taken, because a reference to the old device must
        // not be used after this. It also drops the idiom and screen size of the previous row.
        owner().end<platform::Device>();  // the default device again
        auto& device = platform::Device::currentDevice();
        if (c.pad) device.setUserInterfaceIdiom(platform::DeviceIdiom::Pad);
        device.setScreenSize(c.screenWidth, 800);
        setOption("BannerType", c.type);
        setOption("BannerHeight", c.height);
        // The options and the screen are set before this, since the next sharedBanner reads them
        // while it makes the new banner.
        CustomAdMobBannerNew::clearADBanner();
        const AdSize size = CustomAdMobBannerNew::sharedBanner()->adSize();
        EXPECT_EQ(size.kind, c.kind);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.bannerHeight);
        // The same banner until it is cleared, whatever the options become.
        setOption("BannerType", int64_t(2));
        // The option now asks for the fixed kind, so the rows that expect another kind would fail
        // here if the size were worked out again.
        EXPECT_EQ(CustomAdMobBannerNew::sharedBanner()->adSize().kind, c.kind);
    }
}

TEST_F(CustomAdMobBannerTest, ACollapsibleBannerIsAskedForOnlyWhenTheOptionIsOne) {
    // The unset value comes after 1 on purpose: all three loads go through the same banner, so the
    // last one shows that the extra entry does not stay behind from the load before.
    const std::optional<PlistValue> values[] = {int64_t(0), int64_t(1), std::nullopt};
    for (const auto& value : values) {
        setOption("Collapsible", value);
        CustomAdMobBannerPresented::sharedBanner()->loadCollapsibleBanner();
    }
    const auto& loads = AdNetwork::shared().loads();
    // The loads are counted without running the loop, as the request is recorded at the call. The
    // order is that of the values above: 0, 1, unset.
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_TRUE(loads[0].request.extras.empty());
    EXPECT_EQ(loads[1].request.extras, (std::map<std::string, std::string>{{"collapsible", "bottom"}}));
    EXPECT_TRUE(loads[2].request.extras.empty());
}

TEST_F(CustomAdMobBannerTest, APositionedBannerSitsCentredItsLengthAboveTheSafeArea) {
    platform::Device::currentDevice().setSafeAreaBottomInset(34);
    auto window = std::make_shared<platform::UIWindow>();
    window->setFrame(platform::Rect(0, 0, 390, 844));
    auto holder = std::make_shared<platform::UIView>(platform::Rect(0, 0, 390, 844));
    window->addSubview(holder);
    auto banner = CustomAdMobBannerPresented::sharedBanner();
    // Without a superview nothing is laid out.
    banner->setPositionLength(1, 50);
    EXPECT_TRUE(holder->constraints().empty());
    holder->addSubview(banner);
    banner->setPositionLength(1, 50);
    // Placed again: the earlier constraints are replaced, not added to.
    banner->setPositionLength(1, 50);
    holder->layoutIfNeeded();
    const auto frame = banner->frame();
    // Three calls were made, the first without a superview. The set of four stands once, where
    // keeping the earlier set as well would give eight.
    EXPECT_EQ(holder->constraints().size(), 4u);
    // The gap below the banner is the length of 50 plus the safe area of 34, which makes 84. The
    // centre is half of the width of 390.
    EXPECT_EQ(844 - frame.maxY(), 84);
    EXPECT_EQ(frame.midX(), 195);
    EXPECT_EQ(frame.size.width, banner->adSize().width);
    EXPECT_EQ(frame.size.height, banner->adSize().height);
    EXPECT_EQ(banner->ePosition(), 1);
}

TEST_F(CustomAdMobBannerTest, ClearingPostsItsNotificationFirstAlsoWithoutABanner) {
    std::vector<std::string> seen;
    // Only the identity of this object matters, as the key by which the observer is removed again.
    auto observer = std::make_shared<int>(0);
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, CAdBannerBase::kDidClearADNotification, [&seen](const platform::Notification&) {
            // existingBanner looks without making a banner, so the text records whether the shared
            // one was still held at the moment of the notification. The second clearing gives
            // "with banner", which means the post comes before the release.
            seen.push_back(CustomAdMobBannerNew::existingBanner() ? "with banner" : "without banner");
        });
    CustomAdMobBannerNew::clearADBanner();
    EXPECT_EQ(seen, std::vector<std::string>{"without banner"});
    auto first = CustomAdMobBannerNew::sharedBanner();
    CustomAdMobBannerNew::clearADBanner();
    EXPECT_EQ(seen, (std::vector<std::string>{"without banner", "with banner"}));
    EXPECT_EQ(CustomAdMobBannerNew::existingBanner(), nullptr);
    // The local pointer keeps the first banner alive, so the new one cannot get the same address
    // and the comparison is meaningful.
    EXPECT_NE(CustomAdMobBannerNew::sharedBanner(), first);
    // The block writes to a local vector by reference, so it must be gone before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(CustomAdMobBannerTest, ALoadedBannerShowsItsAdvertisementAndAFailureIsNotRetried) {
    auto banner = CustomAdMobBannerPresented::sharedBanner();
    AdNetwork::shared().setAnswer(AdNetwork::Answer::NoFill);
    banner->loadCollapsibleBanner();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(banner->showsAd());
    // The loop has run until nothing was left to do, so a retry started by the failure would have
    // made this 2.
    EXPECT_EQ(AdNetwork::shared().loadCount(AdNetwork::Format::Banner), 1u);
    AdNetwork::shared().setAnswer(AdNetwork::Answer::Ad);
    // A failure does not block the banner: the same object loads again when asked and then shows
    // what it gets.
    banner->loadCollapsibleBanner();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(banner->showsAd());
    EXPECT_NE(platform::ScreenDescriber::describeView(banner).text().find("Advertisement"), std::string::npos);
}

}  // namespace

TEST_F(CustomAdMobBannerTest, TheInertPlacementHasNoBannerAndSizesByIdiomAndOrientation) {
    EXPECT_EQ(CustomAdMobBanner::sharedBanner(), nullptr);
    EXPECT_EQ(CustomAdMobBanner::bundleAdUnitID().size(), 32u);
    EXPECT_NE(CustomAdMobBanner::bundleAdUnitID(), CustomAdMobBanner::bundleInterstitialID());
    // Nothing it is asked to do posts, loads or shows anything.
    int cleared = 0;
    auto observer = std::make_shared<int>(0);
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, CAdBannerBase::kDidClearADNotification, [&cleared](const platform::Notification&) { ++cleared; });
    // Unlike CustomAdMobBannerNew, which posts the notification even when it has no banner, this
    // clearing posts nothing.
    CustomAdMobBanner::clearADBanner();
    CustomAdMobBanner::loadInterstitial();
    CustomAdMobBanner::showAdBanner();
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(AdNetwork::shared().loads().empty());
    platform::NotificationCenter::defaultCenter().removeObserver(observer.get());

    struct Case {
        const char* name;
        bool pad;
        platform::UIInterfaceOrientation orientation;
        double width, height;
    };
    using O = platform::UIInterfaceOrientation;
    // A size is given only where idiom and orientation fit together: 320 by 50 for the phone
    // upright and 728 by 90 for the pad on its side. The other two pairings give 0 by 0.
    const Case cases[] = {
        {"phone in portrait", false, O::Portrait, 320, 50},
        {"phone in landscape", false, O::LandscapeLeft, 0, 0},
        {"pad in landscape", true, O::LandscapeRight, 728, 90},
        {"pad in portrait", true, O::Portrait, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner().end<platform::Device>();  // the default device again
        auto& device = platform::Device::currentDevice();
        if (c.pad) device.setUserInterfaceIdiom(platform::DeviceIdiom::Pad);
        // The orientation belongs to the application and not to the device, so ending the device
        // does not reset it and each row sets its own.
        platform::UIApplication::sharedApplication().setStatusBarOrientationAnimated(c.orientation, false);
        AdSize size = CustomAdMobBanner::orientationAdSize();
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST_F(CustomAdMobBannerTest, TheInertPlacementPresentsOverTheTopMostController) {
    // Before the launch the answer is null. Afterwards it is the root controller, and once that
    // presents something, the presented controller.
    EXPECT_EQ(CustomAdMobBanner::viewControllerForPresentingModalView(), nullptr);
    auto delegate = launch();
    auto root = delegate->window()->rootViewController();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CustomAdMobBanner::viewControllerForPresentingModalView(), root);
    auto sheet = std::make_shared<platform::UIViewController>();
    root->presentViewController(sheet, false);
    finishAnimations();
    EXPECT_EQ(CustomAdMobBanner::viewControllerForPresentingModalView(), sheet);
}

namespace {

// Provider 1 selects the inert placement: a fixed height of 50 for the
// layouts, no banner reload and no interstitial; provider 0 uses the banners.
TEST_F(CustomAdMobBannerTest, ProviderOneGetsTheInertPlacement) {
    int reloads = 0;
    CAppDelegate::UpperHooks hooks;
    // The values of 90 and the counter come only from these hooks. A height of 90 or a raised
    // counter therefore shows that the delegate asked the hook, and 50 with a counter of 0 that it
    // did not.
    hooks.adHeight = [] { return 90.0; };
    hooks.reloadAds = [&reloads] { ++reloads; };
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
    auto delegate = launch();
    struct Case {
        int64_t provider;
        double height;
        int reloads;
        bool interstitialAsked;
    };
    for (const Case c : {Case{0, 90.0, 1, true}, Case{1, 50.0, 0, false}}) {
        SCOPED_TRACE(c.provider);
        // A new network starts with no recorded loads, so the interstitial of provider 0 is not
        // counted for provider 1.
        owner().end<AdNetwork>();
        reloads = 0;
        delegate->setAdsProvider(c.provider);
        EXPECT_EQ(delegate->adHeight(), c.height);
        delegate->reloadAds();
        EXPECT_EQ(reloads, c.reloads);
        CAskForFulliAD().showFulliAd(delegate->window()->rootViewController());
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(AdNetwork::shared().loadCount(AdNetwork::Format::Interstitial) > 0, c.interstitialAsked);
    }
    // The last row leaves the inert placement selected, so the provider is put back.
    delegate->setAdsProvider(0);
}

}  // namespace
