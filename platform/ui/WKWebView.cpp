/*
 * Passes the base view's load steps on to the navigation delegate and numbers each load that
 * starts. didStart puts the next number in current_, which the finish and failure reports then
 * carry. With no live delegate the navigation is allowed, and a number is still taken.
 */
#include "platform/ui/WKWebView.h"

namespace platform {

WKWebView::WKWebView() = default;

WKWebView::WKWebView(const Rect& frame) : WebPageView(frame) {}

WKWebView::~WKWebView() = default;

bool WKWebView::shouldStart(const URLRequest& request, Navigation navigation, int64_t& navigationType) {
    WKNavigationAction action;
    action.request = request;
    // Kinds not mapped here keep the action's default, Other, which goes out as -1.
    if (navigation == Navigation::LinkTapped) action.navigationType = WKNavigationType::LinkActivated;
    if (navigation == Navigation::Reload) action.navigationType = WKNavigationType::Reload;
    navigationType = static_cast<int64_t>(action.navigationType);
    auto delegate = navigationDelegate_.lock();
    return !delegate ||
           delegate->webViewDecidePolicyForNavigationAction(*this, action) == WKNavigationActionPolicy::Allow;
}

void WKWebView::didStart() {
    current_.identifier = nextNavigation_++;
    if (auto delegate = navigationDelegate_.lock()) delegate->webViewDidStartProvisionalNavigation(*this, current_);
}

void WKWebView::didFinish() {
    if (auto delegate = navigationDelegate_.lock()) delegate->webViewDidFinishNavigation(*this, current_);
}

void WKWebView::didFail(const WebLoadError& error) {
    if (auto delegate = navigationDelegate_.lock()) delegate->webViewDidFailNavigationWithError(*this, current_, error);
}

std::optional<WKNavigation> WKWebView::loadRequest(const URLRequest& request) {
    // didStart raises the counter, so a change shows that a load began: 4 before and 5 after means
    // navigation 4 started, while 4 after means none did.
    const uint64_t before = nextNavigation_;
    navigate(request, Navigation::Other);
    if (nextNavigation_ == before) return std::nullopt;
    return current_;
}

std::optional<std::string> WKWebView::URL() const {
    if (!request()) return std::nullopt;
    return request()->url;
}

}  // namespace platform
