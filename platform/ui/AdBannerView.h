#pragma once
#include <memory>
#include <string>

#include "platform/ui/AdNetwork.h"
#include "platform/ui/AdSize.h"
#include "platform/ui/UIView.h"

namespace platform {

class AdBannerView;
class UILabel;
class UIViewController;

// What a banner tells its delegate; every operation is optional.
class AdBannerViewDelegate {
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual void bannerViewDidReceiveAd(AdBannerView&) {}
    virtual void bannerViewDidFailToReceiveAdWithError(AdBannerView&, const std::string& /*error*/) {}
};

// The advertising service's banner view: a unit id, the controller it
// presents from, a delegate and a size chosen when it is made. A load goes
// through AdNetwork; an advertisement that arrives shows as the text
// "Advertisement".
class AdBannerView : public UIView {
public:
    explicit AdBannerView(AdSize size);

    AdSize adSize() const { return adSize_; }
    const std::string& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::string unitId) { adUnitID_ = std::move(unitId); }
    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(std::weak_ptr<UIViewController> controller) { rootViewController_ = std::move(controller); }
    std::shared_ptr<AdBannerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AdBannerViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const AdRequest& request);
    // Whether an advertisement has arrived and shows.
    bool showsAd() const { return showsAd_; }

private:
    AdSize adSize_;
    std::string adUnitID_;
    std::weak_ptr<UIViewController> rootViewController_;
    std::weak_ptr<AdBannerViewDelegate> delegate_;
    std::shared_ptr<UILabel> placeholder_;
    bool showsAd_ = false;
};

}  // namespace platform
