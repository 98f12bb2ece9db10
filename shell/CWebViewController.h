#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"

// A page view of one web address (the FAQ page). Links the user taps to web
// or mail addresses open outside the application; the page stays where it
// was. Portrait only. Main thread.
class CWebViewController : public platform::UIViewController, public platform::UIWebViewDelegate {
public:
    static constexpr const char* kInterfaceFile = "CWebViewController";
    static constexpr double kLoadTimeoutSeconds = 3.0;

    // The page view from the interface file of the device's idiom.
    static std::shared_ptr<CWebViewController> initViewController();
    static void registerInterfaceFiles();

    const std::string& docURLStr() const { return docURLStr_; }
    void setDocURLStr(std::string address) { docURLStr_ = std::move(address); }
    // The address made from docURLStr; none when that is not an absolute address.
    const std::optional<std::string>& docURL() const { return docURL_; }
    std::shared_ptr<platform::UIWebView> docDetailView() const { return docDetailView_.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void updateFrameForAd();
    uint64_t supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation orientation) const override;

    void backButtonClick(platform::UIControl& sender);
    void doneButtonClick(platform::UIControl& sender);

    // The link policy: a tapped http, https or mailto link opens outside the
    // application and is not loaded in the page; every other load goes on.
    bool webViewShouldStartLoadWithRequestNavigationType(platform::UIWebView& webView,
                                                         const platform::URLRequest& request,
                                                         platform::UIWebViewNavigationType type) override;

private:
    friend struct CWebViewInterfaceFile;
    std::shared_ptr<CWebViewController> self();

    std::weak_ptr<platform::UIWebView> docDetailView_;
    std::string docURLStr_;
    std::optional<std::string> docURL_;
};
