/*
 * Builds a full-screen web overlay with a loading cover and a close button, and sends the request
 * that fills it. Showing it runs create, which replaces the kept overlay, then attaches the new
 * one to the controller's view and starts the load. The end of the load, a failure or a missing
 * host takes the cover away. Closing slides the overlay out and then releases the web view and the
 * kept reference.
 */
#include "shell/TARNTutorialView.h"

#include "core/UIDeviceExtension.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/URLCache.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIViewAnimation.h"
#include "shell/CAppDelegate.h"

using namespace platform;

// The overlay on screen, held by the current owner.
struct TARNTutorialView::Shown {
    std::shared_ptr<TARNTutorialView> overlay;
};

namespace {
// Returns a reference to the slot itself, so that create can assign to it and clear can move out
// of it.
std::shared_ptr<TARNTutorialView>& kept() { return InstanceOwner::shared<TARNTutorialView::Shown>()->overlay; }
}  // namespace

TARNTutorialView::TARNTutorialView(const Rect& frame) : UIView(frame) {}

std::shared_ptr<TARNTutorialView> TARNTutorialView::create() {
    clear();
    const auto& device = Device::currentDevice();
    auto overlay = std::make_shared<TARNTutorialView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
    // The subviews are built after make_shared because initWithFrame calls shared_from_this, which
    // throws while no shared pointer owns the object, as in the constructor.
    overlay->initWithFrame();
    kept() = overlay;
    return overlay;
}

void TARNTutorialView::clear() {
    // The slot is emptied before the overlay leaves its superview, so current() already returns
    // null during the removal. The local reference keeps the view alive until this function ends.
    auto overlay = std::move(kept());
    kept().reset();
    if (overlay) overlay->removeFromSuperview();
}

std::shared_ptr<TARNTutorialView> TARNTutorialView::current() { return kept(); }

void TARNTutorialView::initWithFrame() {
    const Rect f = frame();
    const double width = f.size.width;
    const double height = f.size.height;
    pVweb_container_ = std::make_shared<WKWebView>(Rect(0, 0, width, height));
    // Two casts are needed: first down to this class, then up to its delegate base, because UIView
    // and WKNavigationDelegate are not related to each other.
    pVweb_container_->setNavigationDelegate(
        std::static_pointer_cast<WKNavigationDelegate>(std::static_pointer_cast<TARNTutorialView>(shared_from_this())));
    addSubview(pVweb_container_);

    pV_loading_ = std::make_shared<UIView>(Rect(0, 0, width, height + 100));
    pV_loading_->setBackgroundColor(Color::rgba(0.5, 0.5, 0.5, 0.7));
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    const Rect cover = pV_loading_->bounds();
    // The cover is 100 taller than the web view, and the indicator sits 100 above the cover's
    // centre. For a height of 568 the cover is 668 high and the indicator lies at 334 - 100 = 234,
    // which is 50 above the middle of the web view.
    indicator->setCenter(Point{cover.size.width / 2, cover.size.height / 2 - 100});
    indicator->startAnimating();
    pV_loading_->addSubview(indicator);
    pVweb_container_->addSubview(pV_loading_);

    pBtn_close_ = std::make_shared<UIButton>(Rect(Device::currentDevice().screenWidth() - 100, 30, 70, 70));
    pBtn_close_->setImageForState(UIImage::imageNamed(kCloseImage), UIControlStateNormal);
    pBtn_close_->setBackgroundColor(Color::clearColor());
    // The button belongs to the overlay and stores this action, so a strong capture would form a
    // cycle and keep both alive.
    std::weak_ptr<TARNTutorialView> weak = std::static_pointer_cast<TARNTutorialView>(shared_from_this());
    pBtn_close_->addAction(
        [weak](UIControl& sender) {
            if (auto self = weak.lock()) self->pBtn_closeClicked(sender);
        },
        UIControlEventTouchUpInside);
    // Added to the overlay after the web view, which contains the cover, so the button lies above
    // both and can be tapped while the page is still loading.
    addSubview(pBtn_close_);
}

void TARNTutorialView::showTutorialViewInViewControllerInChina(const std::shared_ptr<UIViewController>& controller,
                                                               bool inChina) {
    // Returning before create means that a null controller leaves an overlay already on screen
    // untouched.
    if (!controller) return;
    auto overlay = create();
    controller->view()->addSubview(overlay);
    overlay->pVC_parent_ = controller;
    overlay->loadTutorialInChina(inChina);
}

std::optional<URLRequest> TARNTutorialView::tutorialRequest(const std::optional<std::string>& serviceHost) {
    if (!serviceHost || serviceHost->empty()) return std::nullopt;
    const auto& bundle = Bundle::mainBundle();
    // 0 on a phone or a device that cannot tell, 1 on a pad.
    const int idiom = Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad ? 1 : 0;
    const auto languages = bundle.preferredLanguages();
    URLRequest request;
    // The host is of a checked form (letters, digits, dots, dashes, a port)
    // and the path is fixed, so the address needs no escapes.
    request.url = "https://" + *serviceHost + kRequestPath;
    request.method = "POST";
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kRequestTimeoutSeconds;
    request.httpShouldHandleCookies = false;
    // The placeholders are filled in order: idiom, bundle identifier, short version, first
    // preferred language. On a pad whose first language is "en" the body starts with
    // "interfaceIdiom":"1" and ends with "language":"en"; an empty language list sends an empty
    // string.
    request.body = Bundle::format(R"({"interfaceIdiom":"%d","bundle_id":"%@","version":"%@","language":"%@"})", idiom,
                                  bundle.bundleIdentifier(), bundle.shortVersionString(),
                                  languages.empty() ? std::string() : languages.front());
    return request;
}

void TARNTutorialView::loadTutorialInChina(bool inChina) {
    (void)inChina;
    // Empties the whole shared cache, not just the tutorial's own responses.
    if (auto cache = URLCache::sharedURLCache()) cache->removeAllCachedResponses();
    auto delegate = CAppDelegate::sharedAppDelegate();
    // A missing application delegate counts as a missing host, so both end in the branch below.
    // The load needs pVweb_container_, which is null once a close has finished.
    auto request = tutorialRequest(delegate ? delegate->configuration().tutorialHost : std::nullopt);
    if (!request) {
        // No service to ask: nothing will load, so nothing is waited for.
        UILog::warn("no tutorial service is configured (QUILLMERE_TUTORIAL_HOST)");
        removeLoadingCover();
        return;
    }
    pVweb_container_->loadRequest(*request);
}

void TARNTutorialView::removeLoadingCover() {
    // Can run twice for one overlay, at the end of the load and again on closing; pV_loading_
    // keeps its reference in between.
    if (pV_loading_) pV_loading_->removeFromSuperview();
}

void TARNTutorialView::webViewDidFinishNavigation(WKWebView&, const WKNavigation&) { removeLoadingCover(); }

void TARNTutorialView::webViewDidFailNavigationWithError(WKWebView&, const WKNavigation&, const WebLoadError&) {
    removeLoadingCover();
}

// Each frame starts at the height of its screen class, so the overlay ends just below the visible
// area: the Retina4 case places it at y = 568 on a 320 by 568 screen.
Rect TARNTutorialView::closedFrame() {
    switch (UIDeviceExtension::resolution()) {
        case UIDeviceExtension::UIDeviceResolution_iPhoneStandard:
        case UIDeviceExtension::UIDeviceResolution_iPhoneRetina35:
            return Rect(0, 480, 320, 460);
        case UIDeviceExtension::UIDeviceResolution_iPhoneRetina4:
            return Rect(0, 568, 320, 548);
        default:
            return Rect(0, 768, 1024, 748);
    }
}

void TARNTutorialView::pBtn_closeClicked(UIControl&) {
    if (pVweb_container_) pVweb_container_->stopLoading();
    removeLoadingCover();
    auto self = std::static_pointer_cast<TARNTutorialView>(shared_from_this());
    const Rect end = closedFrame();
    // Both closures hold the overlay strongly, so it outlives the animation even if clear or
    // create drops the kept reference meanwhile.
    UIViewAnimation::animate(
        kCloseSeconds, 0.0, [self, end] { self->setFrame(end); },
        [self](bool) {
            if (self->pVweb_container_) self->pVweb_container_->removeFromSuperview();
            self->pVweb_container_.reset();
            // Only the overlay still kept is cleared: a newer one stays.
            if (kept() == self) clear();
        });
}
