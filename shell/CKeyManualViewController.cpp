/*
 * Shows a back button and a web view that fills the page; the web view is made in viewDidLoad, so
 * webView() is null until then.
 */
#include "shell/CKeyManualViewController.h"

#include "platform/ui/UIView.h"
#include "shell/CCustomButtons.h"

std::shared_ptr<CKeyManualViewController> CKeyManualViewController::initViewController() {
    return std::make_shared<CKeyManualViewController>();
}

void CKeyManualViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    CCustomButtons::setBackButtonOnCurrentViewController(shared_from_this());
    webView_ = std::make_shared<platform::UIWebView>(view()->bounds());
    // Both sizes flex so the web view follows the page through rotation.
    webView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                  platform::UIViewAutoresizingFlexibleHeight);
    view()->addSubview(webView_);
}
