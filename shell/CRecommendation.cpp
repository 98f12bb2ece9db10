/*
 * Turns the configured store address and the bundle's localized strings into the things a
 * recommend menu can show: an opened page, a mail composer or an alert. The page and the mail both
 * take their address from storePageLink, so they name the same one. Nothing is kept between calls;
 * a new composer or alert is made and handed on at once.
 */
#include "shell/CRecommendation.h"

#include "platform/services/Bundle.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

namespace {
std::string recommendationLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }
}  // namespace

// A missing delegate and an unset address give the same empty string, so openStorePage has a
// single case to test.
std::string CRecommendation::storePageLink() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->configuration().storePageURL.value_or("") : "";
}

void CRecommendation::openStorePage() {
    const std::string link = storePageLink();
    if (link.empty()) {
        platform::UILog::warn("no store page is configured (QUILLMERE_STORE_URL)");
        return;
    }
    platform::UIApplication::sharedApplication().openURL(link);
}

std::shared_ptr<platform::MFMailComposeViewController> CRecommendation::composerSheet(
    std::weak_ptr<platform::MFMailComposeViewControllerDelegate> delegate) {
    auto composer = std::make_shared<platform::MFMailComposeViewController>();
    composer->setSubject(recommendationLocalized("Recommend_Title_Key"));
    // With no address configured the mail is still built, with an empty string where the link
    // would stand.
    composer->setMessageBodyIsHTML(platform::Bundle::format(recommendationLocalized("Recommend_eMailContent_Key"), storePageLink()),
                                   false);
    composer->setMailComposeDelegate(std::move(delegate));
    return composer;
}

void CRecommendation::presentComposerSheet(std::weak_ptr<platform::MFMailComposeViewControllerDelegate> delegate) {
    auto app = CAppDelegate::sharedAppDelegate();
    // Without a framework controller the composer isn't built, and the caller gets no sign of it.
    if (auto framework = app ? app->cframework() : nullptr) {
        framework->presentViewController(composerSheet(std::move(delegate)), true);
    }
}

void CRecommendation::showNoMailAccountAlert() {
    auto alert = std::make_shared<platform::UIAlertView>(recommendationLocalized("Alert_Title_Info_Key"),
                                                         recommendationLocalized("Alert_eMailAccount_Key"),
                                                         std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                         recommendationLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}
