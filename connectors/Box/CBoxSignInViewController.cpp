/*
 * Shows the Box authorisation page in a web view and watches each address it is about to load. The
 * builder makes the view tree and hands the web view to the screen, then viewDidLoad wires the
 * Cancel button and starts the first load. A load of the redirect address goes to the delegate,
 * which decides whether it proceeds; the other web view events become plain start and finish
 * reports.
 */
#include "connectors/Box/CBoxSignInViewController.h"

#include "connectors/Http/CCloudAuthSession.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"

void CBoxSignInViewController::registerInterfaceFile() {
    platform::InterfaceFile::registerBuilder(
        kInterfaceFileName, [](platform::InterfaceFileContents& contents, const platform::InterfaceFileOwner& owner) {
            auto root = std::make_shared<platform::UIView>(platform::Rect(0, 0, 320, 480));
            root->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                      platform::UIViewAutoresizingFlexibleHeight);
            auto web = std::make_shared<platform::UIWebView>(root->bounds());
            web->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                     platform::UIViewAutoresizingFlexibleHeight);
            root->addSubview(web);
            contents.addObject(root);
            // An owner of another type still gets the view tree in the contents, but nothing is
            // wired to it.
            if (auto* screen = owner.as<CBoxSignInViewController>()) {
                screen->setView(root);
                // The screen keeps only a weak pointer, so the web view lives as long as the view
                // tree that holds it.
                screen->setWebView(web);
            }
        });
}

CBoxSignInViewController::CBoxSignInViewController(std::string authorizationURL, std::string redirectURI)
    : authorizationURL_(std::move(authorizationURL)), redirectURI_(std::move(redirectURI)) {
    setNibName(std::string(kInterfaceFileName));
}

void CBoxSignInViewController::viewDidLoad() {
    // The button belongs to this screen's own navigation item, so a strong capture in its action
    // would keep the screen alive in a cycle.
    std::weak_ptr<CBoxSignInViewController> weak =
        std::static_pointer_cast<CBoxSignInViewController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(platform::UIBarButtonItem::itemWithTitle(
        kCancelTitle, platform::UIBarButtonItemStyle::Plain, [weak](platform::UIBarButtonItem&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto web = self->webView()) web->stopLoading();
            if (auto delegate = self->delegate_.lock()) delegate->signInViewControllerDidCancel(*self);
        }));
    auto web = webView();
    if (!web) return;
    // The delegate is set before the first load, so that load already passes the redirect check
    // and is reported.
    web->setDelegate(std::static_pointer_cast<platform::UIWebViewDelegate>(
        std::static_pointer_cast<CBoxSignInViewController>(shared_from_this())));
    platform::URLRequest request;
    request.url = authorizationURL_;
    web->loadRequest(request);
}

bool CBoxSignInViewController::webViewShouldStartLoadWithRequestNavigationType(platform::UIWebView& webView,
                                                                               const platform::URLRequest& request,
                                                                               platform::UIWebViewNavigationType type) {
    (void)webView;
    (void)type;
    // Only the exact redirect address is the sign-in's answer.
    if (!CCloudAuthSession::redirectParameters(request.url, redirectURI_)) return true;
    // With no delegate there is nobody to take the answer, so the redirect is not loaded either.
    auto delegate = delegate_.lock();
    return delegate ? delegate->signInViewControllerShouldLoadRedirectRequest(*this, request) : false;
}

void CBoxSignInViewController::webViewDidStartLoad(platform::UIWebView& webView) {
    (void)webView;
    if (auto delegate = delegate_.lock()) delegate->signInViewControllerDidStartLoad(*this);
}

void CBoxSignInViewController::webViewDidFinishLoad(platform::UIWebView& webView) {
    (void)webView;
    if (auto delegate = delegate_.lock()) delegate->signInViewControllerDidFinishLoad(*this);
}

void CBoxSignInViewController::webViewDidFailLoadWithError(platform::UIWebView& webView,
                                                           const platform::WebLoadError& error) {
    (void)webView;
    (void)error;
    // A failure ends in the same report as a finished load, so a delegate that pairs starts with
    // finishes is not left waiting.
    if (auto delegate = delegate_.lock()) delegate->signInViewControllerDidFinishLoad(*this);
}
