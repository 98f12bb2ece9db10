/*
 * Routes one show or hide call to the indicator that fits the device. On a phone it drives the
 * indicator the caller passes in, and a null one makes the call do nothing. Otherwise the
 * framework controller is used, and the passed indicator and the animated flag are ignored.
 */
#include "shell/CLoadingIndicator.h"

#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

namespace {
// Null without an app delegate or a framework controller; show and hide then do nothing.
std::shared_ptr<CFrameworkViewController> loadingIndicatorFramework() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->cframework() : nullptr;
}
}  // namespace

void CLoadingIndicator::show(const std::shared_ptr<platform::ProgressHUD>& phoneIndicator, const std::string& text,
                             bool animated) {
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        if (!phoneIndicator) return;
        phoneIndicator->setLabelText(text);
        phoneIndicator->show(animated);
    } else if (auto f = loadingIndicatorFramework()) {
        f->fullLoadingViewShow(text);
    }
}

void CLoadingIndicator::hide(const std::shared_ptr<platform::ProgressHUD>& phoneIndicator, bool animated) {
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        if (phoneIndicator) phoneIndicator->hide(animated);
    } else if (auto f = loadingIndicatorFramework()) {
        f->fullLoadingViewHidden();
    }
}
