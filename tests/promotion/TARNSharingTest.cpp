// The sharing actions: compose sheets only with a target and an available
// service, the share sheet's items and its pad popover, the maker's pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KeyWindowConsole.h"
#include "platform/imaging/Bitmap.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/SLComposeViewController.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "promotion/TARNSharing.h"
#include "shell/CFrameworkViewController.h"
#include "shell/ShellTestSupport.h"

using platform::SLComposeViewController;
using platform::UIActivityItem;
using platform::UIActivityViewController;
using platform::UIViewController;

namespace {

// A small bitmap with nothing drawn on it is enough, since the tests look at how many pictures a
// sheet holds and of what kind the items are, not at the pixels.
std::shared_ptr<platform::UIImage> picture() {
    return platform::UIImage::imageWithCGImage(std::make_shared<platform::Bitmap>(4, 4));
}

class TARNSharingTest : public quilltest::ShellTest {
protected:
    // A screen over the framework for the sheets to come from.
    std::shared_ptr<UIViewController> target() {
        auto delegate = CAppDelegate::sharedAppDelegate();
        auto screen = std::make_shared<UIViewController>();
        // The screen is presented and not just created, so that it is on display when a sheet is
        // to come from it.
        delegate->cframework()->presentViewController(screen, false);
        finishAnimations();
        return screen;
    }
};

// The conditions are added one at a time: first neither target nor service, then a target alone,
// then the other service, and last both. The sheet may appear only at the last step, so each
// earlier attempt shows that the condition still lacking is enough to stop it.
TEST_F(TARNSharingTest, AComposeSheetNeedsATargetAndAnAvailableService) {
    launch();
    auto screen = target();
    TARNSharing::shareOnTwitterImageUrl("text", picture(), "https://store.example/app");
    EXPECT_FALSE(TARNSharing::isEnableToSharing());
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "before setTarget";

    TARNSharing::setTarget(screen);
    EXPECT_TRUE(TARNSharing::isEnableToSharing());
    TARNSharing::shareOnTwitterImageUrl("text", picture(), "https://store.example/app");
    finishAnimations();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "the service is not available";

    // Availability is kept for each service on its own: with Twitter switched on, the Facebook
    // action must still show nothing.
    SLComposeViewController::setAvailableForServiceType(platform::SLServiceTypeTwitter, true);
    EXPECT_TRUE(TARNSharing::isAvailableForTwitter());
    EXPECT_FALSE(TARNSharing::isAvailableForFacebook());
    TARNSharing::shareOnFacebookImageUrl("text", picture(), "https://store.example/app");
    finishAnimations();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "Facebook is still not available";
    TARNSharing::shareOnTwitterImageUrl("Try it", picture(), "https://store.example/app");
    finishAnimations();
    auto sheet = std::dynamic_pointer_cast<SLComposeViewController>(screen->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->serviceType(), platform::SLServiceTypeTwitter);
    EXPECT_EQ(sheet->initialText(), "Try it");
    EXPECT_EQ(sheet->images().size(), 1u);
    EXPECT_EQ(sheet->urls(), std::vector<std::string>{"https://store.example/app"});
    // The person sees the post and sends it.
    const std::string post = quilltest::keyWindowSession("show\ntap Post\n");
    // The label and button lines are expected as one unbroken run, so the order of the post's
    // parts is checked along with their text.
    EXPECT_NE(post.find("label: Post to Twitter\nlabel: Try it\nlabel: https://store.example/app\n"
                             "button: Post\nbutton: Cancel\n"),
              std::string::npos)
        << post;
    EXPECT_EQ(post.find("! "), std::string::npos) << post;
    finishAnimations();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "the sheet closes itself";

    // A target that is gone leaves nothing to show from.
    screen->dismissViewControllerAnimated(false);
    finishAnimations();
    screen.reset();
    TARNSharing::shareOnTwitterImageUrl("Try it", picture(), "https://store.example/app");
    TARNSharing::shareMessageImagesUrls("Try it", {}, {});
    finishAnimations();
    EXPECT_EQ(CAppDelegate::sharedAppDelegate()->cframework()->presentedViewController(), nullptr);
}

// The same share runs on the phone, where the sheet is presented by the target, and on the pad,
// where a popover holds it and the target presents nothing. After that branch the checks of the
// items and of the end are the same for both.
TEST_F(TARNSharingTest, TheShareSheetHoldsTheItemsInOrderAndReportsItsEnd) {
    struct Case {
        const char* name;
        bool pad;
    };
    for (const Case& c : {Case{"phone", false}, Case{"pad", true}}) {
        SCOPED_TRACE(c.name);
        resetApplication();
        // The pad is chosen between the reset and the launch, so that the application starts as
        // one.
        if (c.pad) usePad();
        launch();
        auto screen = target();
        TARNSharing::setTarget(screen);
        // The shared integer is both the observer's identity and its counter. The block holds a
        // copy of the pointer, so the count outlives any other holder, and the same address is
        // used to remove the observer at the end.
        auto observer = std::make_shared<int>(0);
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, TARNSharing::kDidClickShareNotification, [observer](const auto&) { ++*observer; });
        TARNSharing::shareMessageImagesUrls("Try it", {picture(), picture()}, {"https://a.example/", "https://b.example/"});
        finishAnimations();
        std::shared_ptr<UIActivityViewController> sheet;
        if (c.pad) {
            auto popover = TARNSharing::sharePopover();
            ASSERT_NE(popover, nullptr);
            EXPECT_TRUE(popover->isPopoverVisible());
            EXPECT_EQ(popover->popoverContentSize(), (platform::Size{405, 420}));
            // It points up at the middle of the top edge of the full-screen
            // target, there being no room above it.
            EXPECT_EQ(popover->popoverArrowDirection(), platform::UIPopoverArrowDirectionUp);
            // The target is 1024 wide and starts at the top, so the popover is centred on 512: its
            // left edge is 512 - 202.5 = 309.5. Its top edge lies one arrow height below the
            // target's.
            EXPECT_EQ(popover->popoverView()->frame(),
                      platform::Rect(512 - 405 / 2.0, platform::UIPopoverController::kArrowHeight, 405, 420));
            sheet = std::dynamic_pointer_cast<UIActivityViewController>(popover->contentViewController());
            EXPECT_EQ(screen->presentedViewController(), nullptr);
        } else {
            sheet = std::dynamic_pointer_cast<UIActivityViewController>(screen->presentedViewController());
        }
        ASSERT_NE(sheet, nullptr);
        std::vector<UIActivityItem::Kind> kinds;
        for (const auto& item : sheet->activityItems()) kinds.push_back(item.kind);
        // The message comes first, then the pictures, then the addresses, each group in the order
        // given; the last item is therefore the second address.
        EXPECT_EQ(kinds, (std::vector<UIActivityItem::Kind>{UIActivityItem::Kind::text, UIActivityItem::Kind::image,
                                                            UIActivityItem::Kind::image, UIActivityItem::Kind::webURL,
                                                            UIActivityItem::Kind::webURL}));
        EXPECT_EQ(sheet->activityItems().back().text, "https://b.example/");
        EXPECT_EQ(sheet->excludedActivityTypes(), std::vector<std::string>{platform::UIActivityTypeMessage});
        sheet->cancel();
        finishAnimations();
        // Cancelling counts too: the notification tells that the sheet has ended, not that
        // something was shared.
        EXPECT_EQ(*observer, 1);
        if (c.pad) {
            // The next share replaces the held popover; over a target lower
            // on the screen it points down at the target's top edge.
            auto first = TARNSharing::sharePopover();
            // With the target's top edge at 500 there is room above for the 420 high content and
            // the arrow, so the popover's top is at 80 less the arrow height. The width is
            // unchanged, and with it the left edge of 309.5.
            screen->view()->setFrame(platform::Rect(0, 500, 1024, 268));
            TARNSharing::shareMessageImagesUrls("", {}, {"https://a.example/"});
            EXPECT_NE(TARNSharing::sharePopover(), first);
            EXPECT_FALSE(first->isPopoverVisible());
            EXPECT_EQ(TARNSharing::sharePopover()->popoverArrowDirection(), platform::UIPopoverArrowDirectionDown);
            EXPECT_EQ(TARNSharing::sharePopover()->popoverView()->frame(),
                      platform::Rect(512 - 405 / 2.0, 500 - platform::UIPopoverController::kArrowHeight - 420, 405, 420));
            TARNSharing::sharePopover()->dismissPopoverAnimated(false);
        }
        // The block would otherwise stay registered in the shared notification centre after its
        // case.
        platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
    }
}

// Each action opens its own configured address, in the order of the calls. The web site is left
// unset, and the list of exactly two shows that the third action opens nothing.
TEST_F(TARNSharingTest, ThePagesOpenTheirSettingsOnly) {
    CAppConfiguration configuration;
    configuration.socialPageURL = "https://social.example/maker";
    configuration.twitterPageURL = "https://short.example/maker";
    launch(configuration);
    TARNSharing::showOnFacebook();
    TARNSharing::showOnTwitter();
    TARNSharing::showOnAboutUs();  // no web site configured
    EXPECT_EQ(application().openedURLs(),
              (std::vector<std::string>{"https://social.example/maker", "https://short.example/maker"}));
}

}  // namespace
