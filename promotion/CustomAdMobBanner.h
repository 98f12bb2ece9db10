#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/AdSize.h"
#include "platform/ui/UIInterfaceOrientation.h"

namespace platform {
class UIView;
class UIViewController;
}  // namespace platform

// The inert banner placement of advertisement provider 1: the operations of
// the application's banners, none of which shows or loads anything. It has
// no shared banner. Main thread.
class CustomAdMobBanner {
public:
    // The older unit ids of this placement.
    static constexpr const char* kBannerUnitID = "5f0c2b9e4a7d41c38e6b1d09a2f47c53";
    static constexpr const char* kInterstitialUnitID = "c81e9a3d07b64f25a9d3e1b4c6f20875";

    // Always empty: this placement never makes a banner.
    static std::shared_ptr<CustomAdMobBanner> sharedBanner() { return nullptr; }
    static std::string bundleAdUnitID() { return kBannerUnitID; }
    static std::string bundleInterstitialID() { return kInterstitialUnitID; }

    static void showAdBanner() {}
    static void removeADBanner() {}
    static void clearADBanner() {}
    static void loadInterstitial() {}
    static void setPositionLength(int32_t /*position*/, double /*length*/) {}

    static platform::UIInterfaceOrientation orientation();
    // 728 x 90 on a pad in landscape, 320 x 50 on a phone in portrait, a
    // zero size otherwise.
    static platform::AdSize orientationAdSize();
    // The top-most controller presented above the window's root controller
    // (the root itself when nothing is presented; empty without a window).
    static std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView();

    // The constraint helpers of the other banners.
    static void removeConstraintForCustomViewFromView(const std::shared_ptr<platform::UIView>& view,
                                                      const std::shared_ptr<platform::UIView>& superview);
    static void constraintsVisualFormatToSuperViewWithViews(
        const std::string& format, const std::shared_ptr<platform::UIView>& superview,
        const std::map<std::string, std::shared_ptr<platform::UIView>>& views);

    CustomAdMobBanner& initWithAdUnitIdSize(const std::string& /*unitId*/, platform::AdSize /*size*/) { return *this; }
    void beginLoadAdBanner() {}
    void resetPosition() {}
    void didRotate(const std::string& /*notification*/) {}
    void didMoveToSuperview() {}
    void removeFromSuperview() {}

    int32_t ePosition() const { return ePosition_; }
    double fLength() const { return fLength_; }
    bool boolHasGetAD() const { return boolHasGetAD_; }
    void setBoolHasGetAD(bool v) { boolHasGetAD_ = v; }
    const platform::AdSize& curSize() const { return curSize_; }
    int32_t currentBannerType() const { return 0; }

private:
    int32_t ePosition_ = 0;
    double fLength_ = 0;
    bool boolHasGetAD_ = false;
    platform::AdSize curSize_;
};
