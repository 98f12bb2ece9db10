/*
 * Passes the load steps of the base web view on to a weakly held delegate, and its own load calls
 * to the base's navigate and showData. shouldStart maps the kind of navigation to the delegate's
 * type and returns the delegate's verdict; didStart, didFinish and didFail report what follows.
 * With no live delegate a navigation is allowed and the reports are dropped.
 */
#include "platform/ui/UIWebView.h"

namespace platform {

UIWebView::UIWebView() = default;

UIWebView::UIWebView(const Rect& frame) : WebPageView(frame) {}

UIWebView::~UIWebView() = default;

bool UIWebView::shouldStart(const URLRequest& request, Navigation navigation, int64_t& navigationType) {
    // Kinds other than a tapped link or a reload stay Other: Navigation::Other goes out as 5, a
    // tapped link as 0.
    UIWebViewNavigationType type = UIWebViewNavigationType::Other;
    if (navigation == Navigation::LinkTapped) type = UIWebViewNavigationType::LinkClicked;
    if (navigation == Navigation::Reload) type = UIWebViewNavigationType::Reload;
    navigationType = static_cast<int64_t>(type);
    auto delegate = delegate_.lock();
    return !delegate || delegate->webViewShouldStartLoadWithRequestNavigationType(*this, request, type);
}

void UIWebView::didStart() {
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
}

void UIWebView::didFinish() {
    if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

void UIWebView::didFail(const WebLoadError& error) {
    if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

void UIWebView::loadRequest(const URLRequest& request) { navigate(request, Navigation::Other); }

void UIWebView::loadHTMLStringBaseURL(const std::string& html, const std::optional<std::string>& baseURL) {
    showData(html, "text/html", baseURL.value_or("about:blank"));
}

void UIWebView::loadDataMIMETypeTextEncodingNameBaseURL(const std::vector<uint8_t>& data, const std::string& mimeType,
                                                        const std::string& textEncodingName,
                                                        const std::optional<std::string>& baseURL) {
    (void)textEncodingName;
    // Copied by range, so zero bytes inside the data do not cut it short.
    showData(std::string(data.begin(), data.end()), mimeType, baseURL.value_or("about:blank"));
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    return {};
}

}  // namespace platform
