#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIViewController.h"
#include "promotion/CAdBannerBase.h"

// The application-wide banner, sized from the remote banner options when it
// is made, and the entry points of the full-screen advertisements.
class CustomAdMobBannerNew : public CAdBannerBase {
public:
    explicit CustomAdMobBannerNew(platform::AdSize size) : CAdBannerBase(size) {}

    // The shared banner, made and sized on first use and again after
    // clearADBanner.
    static std::shared_ptr<CustomAdMobBannerNew> sharedBanner();
    // The shared banner when one exists; never makes one.
    static std::shared_ptr<CustomAdMobBannerNew> existingBanner();
    static std::shared_ptr<CustomAdMobBannerNew> makeBanner();
    // iPad: anchored adaptive; otherwise by "BannerType": 2 fixed 320 x 100,
    // 1 inline adaptive up to "BannerHeight" (50 when 50 or less, or absent),
    // any other anchored adaptive; all for the screen's width.
    static platform::AdSize sizeFromOptions();
    static std::string bundleOpenAdUnitID() { return ""; }
    static std::string bundleRewardedAdUnitID() { return ""; }
    static void clearADBanner() { clearOf<CustomAdMobBannerNew>(); }

    void loadAd();
    // Puts the banner into the window's root view and lays it out.
    void showAdBanner();
    bool isShown() const { return isShown_; }
    bool shouldRefreshBanner() const;

    // Full-screen advertisements.
    static void loadInterstitial();
    static void showInterstitial(const std::shared_ptr<platform::UIViewController>& controller);
    static void loadAppOpenAd();
    static void reloadAppOpenAd();
    static bool showAppOpenAd();

private:
    bool isShown_ = false;
};
