/*
 * Sets up, loads and places a banner at the bottom of its superview. configure supplies the unit
 * id, root controller and delegate; the load methods send the request, and its arrival is passed
 * on as a notification. Placement is rebuilt from the stored length on each call to resetPosition.
 */
#include "promotion/CAdBannerBase.h"

#include <cstdio>

#include "platform/services/MainThread.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "shell/CAppDelegate.h"

namespace {
// A format with one placeholder simply leaves b unused. %f writes six decimals, so a width of 320
// becomes "[customView(320.000000)]"; the text is cut at 127 characters.
std::string bannerFormat(const char* format, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
}  // namespace

std::string CAdBannerBase::bundleAdUnitID() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->configuration().adBannerUnitId.value_or("") : "";
}

std::string CAdBannerBase::bundleInterstitialID() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->configuration().adInterstitialUnitId.value_or("") : "";
}

void CAdBannerBase::configure() {
    setAdUnitID(bundleAdUnitID());
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto window = delegate ? delegate->window() : nullptr;
    setRootViewController(window ? window->rootViewController() : nullptr);
    // shared_from_this needs a shared_ptr that already owns the banner, so this cannot run from
    // the constructor.
    setDelegate(std::static_pointer_cast<CAdBannerBase>(shared_from_this()));
}

void CAdBannerBase::loadBanner() { loadRequest(platform::AdRequest{}); }

void CAdBannerBase::loadCollapsibleBanner() {
    QUILL_MAIN_THREAD("CAdBannerBase");
    platform::AdRequest request;
    if (platform::UserDefaults::standard().integerForKey("Collapsible") == 1) request.extras["collapsible"] = "bottom";
    loadRequest(request);
}

void CAdBannerBase::setPositionLength(int32_t position, double length) {
    QUILL_MAIN_THREAD("CAdBannerBase");
    ePosition_ = position;
    fLength_ = length;
    // Both values are stored even without a superview, so a later resetPosition can still use
    // them.
    resetPosition();
}

void CAdBannerBase::resetPosition() {
    QUILL_MAIN_THREAD("CAdBannerBase");
    auto superview = this->superview();
    if (!superview) return;
    auto self = shared_from_this();
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // The old constraints go first; otherwise each call would add a second set, and a changed
    // length would contradict the earlier one.
    removeConstraintForCustomViewFromView(self, superview);
    superview->addConstraints(
        {std::make_shared<platform::NSLayoutConstraint>(self, platform::NSLayoutConstraint::Attribute::CenterX, 0.0)});
    const std::map<std::string, std::shared_ptr<platform::UIView>> views{{"customView", self}};
    constraintsVisualFormatToSuperViewWithViews(bannerFormat("[customView(%f)]", adSize().width), superview, views);
    // With a height of 50, an inset of 34 and a length of 10 the format reads
    // "V:[customView(50.000000)]-(44.000000)-|".
    constraintsVisualFormatToSuperViewWithViews(
        bannerFormat("V:[customView(%f)]-(%f)-|", adSize().height, superview->safeAreaBottomInset() + fLength_),
        superview, views);
}

void CAdBannerBase::removeConstraintForCustomViewFromView(const std::shared_ptr<platform::UIView>& view,
                                                          const std::shared_ptr<platform::UIView>& superview) {
    if (!view || !superview) return;
    // Works on a copy of the list, since removing from the superview's own list would disturb the
    // loop. Constraints that name the view only as second item stay.
    const auto constraints = superview->constraints();
    for (const auto& c : constraints) {
        if (c->firstItem() == view) superview->removeConstraint(c.get());
    }
}

void CAdBannerBase::constraintsVisualFormatToSuperViewWithViews(
    const std::string& format, const std::shared_ptr<platform::UIView>& superview,
    const std::map<std::string, std::shared_ptr<platform::UIView>>& views) {
    if (!superview) return;
    superview->addConstraints(platform::NSLayoutConstraint::constraintsWithVisualFormat(format, views));
}

void CAdBannerBase::bannerViewDidReceiveAd(platform::AdBannerView&) {
    QUILL_MAIN_THREAD("CAdBannerBase");
    platform::NotificationCenter::defaultCenter().postNotificationName(kDidReceiveADNotification);
}
