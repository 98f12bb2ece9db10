#pragma once
#include <memory>

#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"

// The key folder's help page: a bare back arrow and a web view filling the
// page, into which nothing is loaded.
class CKeyManualViewController : public platform::UIViewController {
public:
    static std::shared_ptr<CKeyManualViewController> initViewController();

    const std::shared_ptr<platform::UIWebView>& webView() const { return webView_; }

    void viewDidLoad() override;

private:
    std::shared_ptr<platform::UIWebView> webView_;
};
