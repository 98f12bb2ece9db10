#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform {

class HttpCall;
class UIWebView;

enum class UIWebViewNavigationType : int64_t {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// What a web view is asked to load: an absolute URL and, for http and https,
// the method, further header lines and body.
struct URLRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::string> headers;
    std::string body;
};

// Why a load ended without a page.
struct WebLoadError {
    std::string domain;
    int64_t code = 0;
    std::string description;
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

// A headless web view. It fetches http and https pages through the HTTP
// layer, following redirects one hop at a time so that its delegate is asked
// before each; reads file URLs; keeps the page's text and its links, and
// records every request, HTML text, data and script it was given. Nothing is
// rendered or run: a link is followed by followLink (the screen description
// shows each link as a button that follows it). Main thread only.
class UIWebView : public UIView {
public:
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr int64_t kErrorCancelled = -999;
    static constexpr int64_t kErrorUnsupportedURL = -1002;
    static constexpr int64_t kErrorCannotLoad = -1100;
    static constexpr int64_t kErrorNetwork = -1005;
    static constexpr int64_t kErrorTooManyRedirects = -1007;
    // A navigation the delegate refused ended the load.
    static constexpr int64_t kErrorFrameLoadInterrupted = 102;
    static constexpr int kMaxRedirects = 10;

    struct Link {
        std::string url;  // absolute
        std::string text;
    };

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
    // Ends a load under way; it fails with kErrorCancelled.
    void stopLoading();
    void reload();
    bool isLoading() const { return loading_; }

    // The request of the page shown or being loaded (after redirects).
    const std::optional<URLRequest>& request() const { return request_; }
    // Every request fetched, in order, redirect hops included.
    const std::vector<URLRequest>& loadedRequests() const { return loadedRequests_; }
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    // The page shown: its text, MIME type and links.
    const std::string& pageContent() const { return content_; }
    const std::string& pageMIMEType() const { return mimeType_; }
    long pageStatus() const { return status_; }
    const std::vector<Link>& links() const { return links_; }
    // Follows a link of the page (by its text or its address) as a tap
    // would; false when the page has no such link.
    bool followLink(const std::string& textOrURL);

    void describeSelf(ScreenDescription& description) const override;

    // Links of an HTML text, resolved against the base address.
    static std::vector<Link> linksInHTML(const std::string& html, const std::string& baseURL);
    // A reference resolved against an absolute address; empty when either does not parse.
    static std::string resolveURL(const std::string& baseURL, const std::string& reference);

private:
    void navigate(URLRequest request, UIWebViewNavigationType type);
    void fetch(URLRequest request, int hops, uint64_t generation);
    bool ask(const URLRequest& request, UIWebViewNavigationType type);
    void showPage(std::string content, std::string mimeType, const std::string& baseURL, long status);
    void finish(uint64_t generation);
    void fail(WebLoadError error);
    void beginLoad();

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<HttpCall> call_;
    uint64_t generation_ = 0;
    bool loading_ = false;
    std::optional<URLRequest> request_;
    std::vector<URLRequest> loadedRequests_;
    std::vector<std::string> scripts_;
    std::string content_;
    std::string mimeType_;
    long status_ = 0;
    std::vector<Link> links_;
    std::string baseURL_;
};

}  // namespace platform
