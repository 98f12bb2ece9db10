/*
 * Shows the application's share sheets and opens its configured pages. One TARNSharing object,
 * kept by InstanceOwner, carries the state: setTarget creates it, and the sharing methods look it
 * up and return quietly when it or its controller is missing. Posts to the two services meet in
 * compose, while the general sheet is built in shareMessageImagesUrlsOnActivityTypes, which
 * presents it directly on a phone and in a kept popover otherwise. The page openers need no
 * target; they read the application delegate's configuration.
 */
#include "promotion/TARNSharing.h"

#include <optional>

#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/SLComposeViewController.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "shell/CAppDelegate.h"

using namespace platform;

namespace {
std::shared_ptr<TARNSharing> sharingInstance() { return InstanceOwner::installed<TARNSharing>(); }
std::shared_ptr<UIViewController> sharingTarget() {
    auto sharing = sharingInstance();
    return sharing ? sharing->delegateController() : nullptr;
}

// The pointer to member picks which setting to read, so one body serves the three page openers. A
// missing delegate, an unset option and an empty string all become an empty link, which is logged
// and not opened.
void openPage(std::optional<std::string> CAppConfiguration::*page, const char* variable) {
    auto delegate = CAppDelegate::sharedAppDelegate();
    const std::string link = delegate ? (delegate->configuration().*page).value_or("") : std::string();
    if (link.empty()) {
        UILog::warn(std::string("no page is configured (") + variable + ")");
        return;
    }
    UIApplication::sharedApplication().openURL(link);
}
}  // namespace

void TARNSharing::setTarget(const std::shared_ptr<UIViewController>& controller) {
    // Creates the object when there is none, so this call is what turns isEnableToSharing true,
    // even for a null controller.
    InstanceOwner::shared<TARNSharing>()->delegate_ = controller;
}

// True does not promise a sheet: the controller may have been released since, so compose tests the
// target as well.
bool TARNSharing::isEnableToSharing() { return sharingInstance() != nullptr; }

bool TARNSharing::isAvailableForFacebook() {
    return SLComposeViewController::isAvailableForServiceType(SLServiceTypeFacebook);
}

bool TARNSharing::isAvailableForTwitter() {
    return SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter);
}

void TARNSharing::shareOnFacebookImageUrl(const std::string& text, std::shared_ptr<UIImage> image,
                                          const std::string& url) {
    compose(SLServiceTypeFacebook, text, std::move(image), url);
}

void TARNSharing::shareOnTwitterImageUrl(const std::string& text, std::shared_ptr<UIImage> image,
                                         const std::string& url) {
    compose(SLServiceTypeTwitter, text, std::move(image), url);
}

void TARNSharing::compose(const std::string& serviceType, const std::string& text, std::shared_ptr<UIImage> image,
                          const std::string& url) {
    if (!isEnableToSharing()) return;
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(serviceType);
    if (!sheet || !SLComposeViewController::isAvailableForServiceType(serviceType)) return;
    auto target = sharingTarget();
    if (!target) return;
    sheet->addImage(std::move(image));
    sheet->setInitialText(text);
    sheet->addURL(url);
    // The sheet keeps this handler, so a strong capture would make the sheet own itself and it
    // would not be freed.
    std::weak_ptr<SLComposeViewController> weak = sheet;
    sheet->setCompletionHandler([weak](SLComposeViewController::Result) {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    });
    target->presentViewController(sheet, true);
}

void TARNSharing::shareMessageImagesUrls(const std::string& text, const std::vector<std::shared_ptr<UIImage>>& images,
                                         const std::vector<std::string>& urls) {
    shareMessageImagesUrlsOnActivityTypes(text, images, urls, {});
}

void TARNSharing::shareMessageImagesUrlsOnActivityTypes(const std::string& text,
                                                        const std::vector<std::shared_ptr<UIImage>>& images,
                                                        const std::vector<std::string>& urls,
                                                        const std::vector<std::string>& /*activityTypes*/) {
    auto sharing = sharingInstance();
    if (!sharing) return;
    auto target = sharing->delegateController();
    if (!target) return;
    // Empty text and null pictures are left out: the text "Hi", one picture, one null and one
    // address give three items.
    std::vector<UIActivityItem> items;
    if (!text.empty()) items.push_back(UIActivityItem::plainText(text));
    for (const auto& image : images) {
        if (image) items.push_back(UIActivityItem::picture(image));
    }
    for (const auto& url : urls) items.push_back(UIActivityItem::webAddress(url));
    auto sheet = std::make_shared<UIActivityViewController>(std::move(items), std::vector<std::shared_ptr<UIActivity>>{});
    sheet->setExcludedActivityTypes({UIActivityTypeMessage});
    // Both arguments are ignored, so the notification is posted whether an activity was completed
    // or the sheet was cancelled.
    sheet->setCompletionHandler([](const std::optional<std::string>&, bool) {
        NotificationCenter::defaultCenter().postNotificationName(kDidClickShareNotification);
    });
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        target->presentViewController(sheet, true);
        return;
    }
    // The former popover goes without animation before its pointer is replaced, so that two are
    // not on screen together. The new one is stored because a popover needs an owner while it
    // shows.
    if (sharing->popover_) sharing->popover_->dismissPopoverAnimated(false);
    sharing->popover_ = std::make_shared<UIPopoverController>(sheet);
    sharing->popover_->setPopoverContentSize(Size{kPopoverWidth, kPopoverHeight});
    auto anchor = target->view();
    const Rect bounds = anchor->bounds();
    // A rectangle of no size serves as a point for the arrow: bounds of 1024 x 768 at the origin
    // give (512, 0).
    sharing->popover_->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        Rect(bounds.origin.x + bounds.size.width / 2, bounds.origin.y, 0, 0), anchor, UIPopoverArrowDirectionAny, true);
}

std::shared_ptr<UIPopoverController> TARNSharing::sharePopover() {
    auto sharing = sharingInstance();
    return sharing ? sharing->popover_ : nullptr;
}

void TARNSharing::showOnFacebook() { openPage(&CAppConfiguration::socialPageURL, "QUILLMERE_SOCIAL_URL"); }
void TARNSharing::showOnTwitter() { openPage(&CAppConfiguration::twitterPageURL, "QUILLMERE_TWITTER_URL"); }
void TARNSharing::showOnAboutUs() { openPage(&CAppConfiguration::webSiteURL, "QUILLMERE_WEBSITE_URL"); }
