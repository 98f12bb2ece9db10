#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UIPopoverController.h"
#include "platform/ui/UIViewController.h"

// The application's own social actions: a post about the application on
// Facebook or Twitter, the share sheet, and the maker's pages. The sheets
// are shown from the controller given by setTarget, held weakly: before it,
// or once that controller is gone, they are not shown. Main thread.
class TARNSharing {
public:
    static constexpr const char* kDidClickShareNotification = "NSNotificationName_DidClickShare";
    // The pad's share sheet: a popover of this size.
    static constexpr double kPopoverWidth = 405;
    static constexpr double kPopoverHeight = 420;

    static void setTarget(const std::shared_ptr<platform::UIViewController>& controller);
    static bool isEnableToSharing();

    // A compose sheet of the service, when its account is set up.
    static void shareOnFacebookImageUrl(const std::string& text, std::shared_ptr<platform::UIImage> image,
                                        const std::string& url);
    static void shareOnTwitterImageUrl(const std::string& text, std::shared_ptr<platform::UIImage> image,
                                       const std::string& url);
    static bool isAvailableForFacebook();
    static bool isAvailableForTwitter();

    // The share sheet with the text (when given), the pictures, then the
    // web addresses; the message activity excluded; its end posts
    // "NSNotificationName_DidClickShare". On the pad a popover pointing at
    // the middle of the top edge of the target's view.
    static void shareMessageImagesUrls(const std::string& text,
                                       const std::vector<std::shared_ptr<platform::UIImage>>& images,
                                       const std::vector<std::string>& urls);
    static void shareMessageImagesUrlsOnActivityTypes(const std::string& text,
                                                      const std::vector<std::shared_ptr<platform::UIImage>>& images,
                                                      const std::vector<std::string>& urls,
                                                      const std::vector<std::string>& activityTypes);

    // The maker's pages, as configured (nothing opens without a setting).
    static void showOnFacebook();
    static void showOnTwitter();
    static void showOnAboutUs();

    // The share popover of the pad, held until the next share.
    static std::shared_ptr<platform::UIPopoverController> sharePopover();
    // The controller sheets are shown from, while it lives.
    std::shared_ptr<platform::UIViewController> delegateController() const { return delegate_.lock(); }

private:
    static void compose(const std::string& serviceType, const std::string& text,
                        std::shared_ptr<platform::UIImage> image, const std::string& url);

    std::weak_ptr<platform::UIViewController> delegate_;
    std::shared_ptr<platform::UIPopoverController> popover_;
};
