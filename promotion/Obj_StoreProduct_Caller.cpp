/*
 * Takes a store link to a product sheet or, failing that, to the system's own link handling. The
 * request checks the network first, then extracts the identifier, loads the sheet and presents it
 * with a busy indicator that the presentation's completion removes. One sheet is kept in a member
 * across requests until productViewControllerDidFinish has dismissed it, and the next request
 * after that makes a new one.
 */
#include "promotion/Obj_StoreProduct_Caller.h"

#include "core/ReachabilityAutoChecker.h"
#include "platform/services/Bundle.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "shell/CAlertViewManager.h"

namespace {
std::string storeLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }
}  // namespace

std::shared_ptr<Obj_StoreProduct_Caller> Obj_StoreProduct_Caller::sharedInstance() {
    return platform::InstanceOwner::shared<Obj_StoreProduct_Caller>();
}

// For "x/id123456?mt=8", "/id" is found at 1, so start is 4; the "?" is at 10, and the six
// characters between are "123456". One character fewer would give no identifier.
std::optional<std::string> Obj_StoreProduct_Caller::storeIdentifier(const std::string& link) {
    const size_t id = link.find("/id");
    if (id == std::string::npos) return std::nullopt;
    const size_t start = id + 3;
    const size_t query = link.find('?');
    // A link without a query ends its identifier at its end.
    const size_t end = query == std::string::npos || query < start ? link.size() : query;
    // A "?" ahead of the identifier means that "/id" lies inside the query, as in "a?u=/id123456",
    // and is not taken for a store path.
    if (query != std::string::npos && query < start) return std::nullopt;
    std::string identifier = link.substr(start, end - start);
    if (identifier.size() < 6) return std::nullopt;
    return identifier;
}

void Obj_StoreProduct_Caller::showStoreProductBaseVC(const std::string& link,
                                                     const std::shared_ptr<platform::UIViewController>& baseVC) {
    QUILL_MAIN_THREAD("Obj_StoreProduct_Caller");
    if (!ReachabilityAutoChecker::isReachable()) {
        // The alert has no delegate, since nothing follows from its button.
        auto alert = std::make_shared<platform::UIAlertView>(
            storeLocalized("Alert_Title_Error_Key"), storeLocalized("Alert_Reachability_Error_Key"),
            std::weak_ptr<platform::UIAlertViewDelegate>(), storeLocalized("Alert_Button_OK_Key"));
        CAlertViewManager::sharedInstance()->registration(alert);
        return;
    }
    const auto identifier = storeIdentifier(link);
    // Without an identifier or a screen to present on, the whole link goes to the system, if
    // something can open it.
    if (!identifier || !baseVC) {
        auto& application = platform::UIApplication::sharedApplication();
        if (application.canOpenURL(link)) application.openURL(link);
        return;
    }
    // A sheet still held from an earlier request is reused and merely loaded with the new product.
    if (!storeProductViewController_) {
        storeProductViewController_ = std::make_shared<platform::SKStoreProductViewController>();
        storeProductViewController_->setDelegate(weak_from_this());
    }
    // Loading starts before the sheet is presented and nobody waits for its result, so the sheet
    // may appear before its product does.
    storeProductViewController_->loadProductWithParameters(
        {{platform::SKStoreProductParameterITunesItemIdentifier, *identifier}}, nullptr);
    auto indicator = addActivityIndicatorViewOnVC(baseVC);
    auto sheet = storeProductViewController_;
    // The captures keep the controller, sheet and indicator alive until the presentation runs,
    // which may be after a dismissal animation, and do not depend on the member still holding this
    // sheet.
    auto present = [baseVC, sheet, indicator] {
        baseVC->presentViewController(sheet, true, [indicator] {
            indicator->stopAnimating();
            indicator->removeFromSuperview();
        });
    };
    if (baseVC->presentedViewController()) {
        // Presenting has to wait for the dismissal to complete, because a controller presents only
        // one other at a time.
        baseVC->dismissViewControllerAnimated(true, present);
    } else {
        present();
    }
}

void Obj_StoreProduct_Caller::productViewControllerDidFinish(platform::SKStoreProductViewController& sheet) {
    QUILL_MAIN_THREAD("Obj_StoreProduct_Caller");
    // A sheet other than the held one is just closed; the held one stays.
    if (&sheet != storeProductViewController_.get()) {
        sheet.dismissViewControllerAnimated(true);
        return;
    }
    std::weak_ptr<Obj_StoreProduct_Caller> weak = weak_from_this();
    auto held = storeProductViewController_;
    held->dismissViewControllerAnimated(true, [weak, held] {
        auto self = weak.lock();
        // The member is cleared only if it still holds the sheet that was dismissed, so one stored
        // during the animation survives.
        if (self && self->storeProductViewController_ == held) self->storeProductViewController_.reset();
    });
}

std::shared_ptr<platform::UIActivityIndicatorView> Obj_StoreProduct_Caller::addActivityIndicatorViewOnVC(
    const std::shared_ptr<platform::UIViewController>& controller) {
    auto indicator = std::make_shared<platform::UIActivityIndicatorView>(platform::UIActivityIndicatorViewStyle::Gray);
    indicator->setHidesWhenStopped(true);
    auto view = controller->view();
    if (view->isQuarterTurned()) {
        // The frame of a turned view covers its bounds sideways.
        const platform::Rect frame = view->frame();
        // Width and height swap: a frame of 480 x 320 belongs to bounds of 320 x 480, whose centre
        // is (160, 240).
        indicator->setCenter(platform::Point{frame.size.height / 2, frame.size.width / 2});
    } else {
        const platform::Rect bounds = view->bounds();
        // The origin counts because subviews are placed in bounds coordinates: origin (0, 20) with
        // size 320 x 460 gives (160, 250).
        indicator->setCenter(
            platform::Point{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
    }
    view->addSubview(indicator);
    indicator->startAnimating();
    return indicator;
}
