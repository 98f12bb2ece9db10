#pragma once
#include <memory>
#include <string>

#include "platform/ui/MFMailComposeViewController.h"

// What the two recommend menus share (the phone's home menu and the pad's
// icon column): the store page address, the recommendation mail and the
// alert for a device without a mail account. Main thread.
class CRecommendation {
public:
    // The configured store page; empty when none is set.
    static std::string storePageLink();
    // Opens the store page outside the application; without an address it
    // logs and opens nothing.
    static void openStorePage();
    // The composer, presented by the framework controller, animated.
    static void presentComposerSheet(std::weak_ptr<platform::MFMailComposeViewControllerDelegate> delegate);
    // A composer with the subject "Recommend_Title_Key" and, as plain text,
    // the recommendation naming the store page.
    static std::shared_ptr<platform::MFMailComposeViewController> composerSheet(
        std::weak_ptr<platform::MFMailComposeViewControllerDelegate> delegate);
    // The information alert that no mail account is set up, handed to the
    // alert register.
    static void showNoMailAccountAlert();
};
