#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/AdBannerView.h"

// What the application's two banners share: a banner view of the
// advertising service that is its own delegate, placed at the bottom of its
// superview, centred, a length above the bottom safe-area edge. Main thread.
class CAdBannerBase : public platform::AdBannerView, public platform::AdBannerViewDelegate {
public:
    static constexpr const char* kDidReceiveADNotification = "CustomAdMobBannerDidReciveAD";
    static constexpr const char* kDidClearADNotification = "CustomAdMobBannerDidClearAD";

    explicit CAdBannerBase(platform::AdSize size) : platform::AdBannerView(size) {}

    // The configured unit ids (empty when none is set).
    static std::string bundleAdUnitID();
    static std::string bundleInterstitialID();

    void loadBanner();
    // Asks for a collapsible banner when the remote option "Collapsible" is 1.
    void loadCollapsibleBanner();
    void removeADBanner() { removeFromSuperview(); }
    // Stores the position kind (every caller gives 1, the bottom) and the
    // length, then lays the banner out.
    void setPositionLength(int32_t position, double length);
    // Centred in the superview, its ad size, its bottom the superview's bottom
    // safe-area inset plus the length above the superview's bottom. Without
    // a superview nothing is done.
    void resetPosition();
    static void removeConstraintForCustomViewFromView(const std::shared_ptr<platform::UIView>& view,
                                                      const std::shared_ptr<platform::UIView>& superview);
    static void constraintsVisualFormatToSuperViewWithViews(
        const std::string& format, const std::shared_ptr<platform::UIView>& superview,
        const std::map<std::string, std::shared_ptr<platform::UIView>>& views);

    void bannerViewDidReceiveAd(platform::AdBannerView& banner) override;

    int32_t ePosition() const { return ePosition_; }
    double fLength() const { return fLength_; }
    bool boolHasGetAD() const { return false; }
    int32_t currentBannerType() const { return 0; }

protected:
    // The shared banner of the class T, kept by the application's owner;
    // made (by T::makeBanner) when there is none.
    template <class T>
    static std::shared_ptr<T> sharedOf() {
        return platform::InstanceOwner::shared<T>([] { return T::makeBanner(); });
    }
    // Posts the clear notification first, then takes the shared banner of T
    // (if any) out of its superview and discards it.
    template <class T>
    static void clearOf() {
        platform::NotificationCenter::defaultCenter().postNotificationName(kDidClearADNotification);
        auto banner = platform::InstanceOwner::installed<T>();
        if (!banner) return;
        banner->removeFromSuperview();
        banner->setDelegate({});
        if (auto* owner = platform::InstanceOwner::currentOrNull()) owner->end<T>();
    }
    // Unit id, the window's root controller and the banner itself as delegate.
    void configure();

private:
    int32_t ePosition_ = 0;
    double fLength_ = 0;
};
