#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WebPageView.h"

namespace platform {

class UIWebView;

enum class UIWebViewNavigationType : int64_t {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Asked before every navigation, redirects included; NO stops it before
    // anything is fetched.
    virtual bool webViewShouldStartLoadWithRequestNavigationType(UIWebView& webView, const URLRequest& request,
                                                                 UIWebViewNavigationType type) {
        (void)webView;
        (void)request;
        (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView& webView) { (void)webView; }
    virtual void webViewDidFinishLoad(UIWebView& webView) { (void)webView; }
    virtual void webViewDidFailLoadWithError(UIWebView& webView, const WebLoadError& error) {
        (void)webView;
        (void)error;
    }
};

// The older kind of web view, whose delegate is asked before each navigation
// and told when a load starts, finishes or fails. It also takes HTML text and
// data, and records the scripts it is given without running them.
class UIWebView : public WebPageView {
public:
    static constexpr const char* kURLErrorDomain = WebLoadError::kURLErrorDomain;
    static constexpr const char* kWebKitErrorDomain = WebLoadError::kWebKitErrorDomain;
    static constexpr int64_t kErrorCancelled = WebLoadError::kCancelled;
    static constexpr int64_t kErrorUnsupportedURL = WebLoadError::kUnsupportedURL;
    static constexpr int64_t kErrorCannotLoad = WebLoadError::kCannotLoad;
    static constexpr int64_t kErrorNetwork = WebLoadError::kNetwork;
    static constexpr int64_t kErrorTooManyRedirects = WebLoadError::kTooManyRedirects;
    static constexpr int64_t kErrorFrameLoadInterrupted = WebLoadError::kFrameLoadInterrupted;
    static constexpr int kMaxRedirects = WebPageLoader::kMaxRedirects;

    UIWebView();
    explicit UIWebView(const Rect& frame);
    ~UIWebView() override;

    std::weak_ptr<UIWebViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const URLRequest& request);
    void loadHTMLStringBaseURL(const std::string& html, const std::optional<std::string>& baseURL);
    void loadDataMIMETypeTextEncodingNameBaseURL(const std::vector<uint8_t>& data, const std::string& mimeType,
                                                 const std::string& textEncodingName,
                                                 const std::optional<std::string>& baseURL);
    // Recorded; there is no script engine, the answer is the empty text.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

protected:
    bool shouldStart(const URLRequest& request, Navigation navigation, int64_t& navigationType) override;
    void didStart() override;
    void didFinish() override;
    void didFail(const WebLoadError& error) override;

private:
    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::vector<std::string> scripts_;
};

}  // namespace platform
