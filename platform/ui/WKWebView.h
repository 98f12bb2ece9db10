#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WebPageView.h"

namespace platform {

class WKWebView;

enum class WKNavigationType : int64_t {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

enum class WKNavigationActionPolicy : int64_t { Cancel = 0, Allow = 1 };

// A navigation the web view is about to make.
struct WKNavigationAction {
    URLRequest request;
    WKNavigationType navigationType = WKNavigationType::Other;
};

// One load, from its start to its finish or failure.
struct WKNavigation {
    uint64_t identifier = 0;
};

// Told of a web view's navigations. Optional operations have empty defaults;
// a navigation nobody decides about is allowed.
class WKNavigationDelegate {
public:
    virtual ~WKNavigationDelegate() = default;
    // Asked before every navigation, redirects included; Cancel stops it
    // before anything is fetched.
    virtual WKNavigationActionPolicy webViewDecidePolicyForNavigationAction(WKWebView& webView,
                                                                          const WKNavigationAction& action) {
        (void)webView;
        (void)action;
        return WKNavigationActionPolicy::Allow;
    }
    virtual void webViewDidStartProvisionalNavigation(WKWebView& webView, const WKNavigation& navigation) {
        (void)webView;
        (void)navigation;
    }
    virtual void webViewDidFinishNavigation(WKWebView& webView, const WKNavigation& navigation) {
        (void)webView;
        (void)navigation;
    }
    // Every load that ends without a page ends here, whether it failed
    // before or after the first bytes came.
    virtual void webViewDidFailNavigationWithError(WKWebView& webView, const WKNavigation& navigation,
                                                   const WebLoadError& error) {
        (void)webView;
        (void)navigation;
        (void)error;
    }
};

// The newer kind of web view, whose navigation delegate decides each
// navigation and is told when one starts, finishes or fails. Its address is
// the page's final one, after redirects. Main thread.
class WKWebView : public WebPageView {
public:
    WKWebView();
    explicit WKWebView(const Rect& frame);
    ~WKWebView() override;

    std::weak_ptr<WKNavigationDelegate> navigationDelegate() const { return navigationDelegate_; }
    void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> delegate) {
        navigationDelegate_ = std::move(delegate);
    }

    // Starts the load; the navigation that the delegate will be told about,
    // none when the delegate cancelled it.
    std::optional<WKNavigation> loadRequest(const URLRequest& request);
    // The address of the page shown or being loaded.
    std::optional<std::string> URL() const;

protected:
    bool shouldStart(const URLRequest& request, Navigation navigation, int64_t& navigationType) override;
    void didStart() override;
    void didFinish() override;
    void didFail(const WebLoadError& error) override;

private:
    std::weak_ptr<WKNavigationDelegate> navigationDelegate_;
    uint64_t nextNavigation_ = 1;
    WKNavigation current_;
};

}  // namespace platform
