#pragma once
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"

#include <memory>
#include <string>

class CBoxSignInViewController;

// What the web sign-in reports to the screen that shows it.
class CBoxSignInViewControllerDelegate {
public:
    virtual ~CBoxSignInViewControllerDelegate() = default;
    virtual void signInViewControllerDidStartLoad(CBoxSignInViewController& controller) { (void)controller; }
    // Also after a page failed to load.
    virtual void signInViewControllerDidFinishLoad(CBoxSignInViewController& controller) { (void)controller; }
    virtual void signInViewControllerDidCancel(CBoxSignInViewController& controller) { (void)controller; }
    // The sign-in page sent the browser to the redirect address; answers
    // whether the page should load it.
    virtual bool signInViewControllerShouldLoadRedirectRequest(CBoxSignInViewController& controller,
                                                               const platform::URLRequest& request) {
        (void)controller;
        (void)request;
        return true;
    }
};

// The web sign-in page of Box: a web view (from the interface file
// kInterfaceFileName) that opens the authorisation address and hands the
// redirect back to its delegate instead of loading it; a "Cancel" button.
class CBoxSignInViewController : public platform::UIViewController, public platform::UIWebViewDelegate {
public:
    static constexpr const char* kInterfaceFileName = "CBoxSignInViewController";
    static constexpr const char* kCancelTitle = "Cancel";
    // Registers the interface file's builder (done when the connector is made).
    static void registerInterfaceFile();

    CBoxSignInViewController(std::string authorizationURL, std::string redirectURI);

    std::weak_ptr<CBoxSignInViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CBoxSignInViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<platform::UIWebView> webView() const { return webView_.lock(); }
    void setWebView(std::weak_ptr<platform::UIWebView> webView) { webView_ = std::move(webView); }
    const std::string& authorizationURL() const { return authorizationURL_; }

    void viewDidLoad() override;

    bool webViewShouldStartLoadWithRequestNavigationType(platform::UIWebView& webView,
                                                         const platform::URLRequest& request,
                                                         platform::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::UIWebView& webView, const platform::WebLoadError& error) override;

private:
    const std::string authorizationURL_;
    const std::string redirectURI_;
    std::weak_ptr<CBoxSignInViewControllerDelegate> delegate_;
    std::weak_ptr<platform::UIWebView> webView_;
};
