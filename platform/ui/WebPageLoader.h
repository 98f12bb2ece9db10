#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HttpCall;

enum class URLRequestCachePolicy : int64_t {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
};

// What a web view is asked to load: an absolute URL and, for http and https,
// the method, further header lines and body.
struct URLRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::string> headers;
    std::string body;
    // Seconds without progress (connecting or moving bytes) after which the
    // load fails.
    double timeoutInterval = 60.0;
    // Our HTTP layer keeps no cookies, so no request ever carries one; the
    // flag records what the page's owner asked for.
    bool httpShouldHandleCookies = true;
    // Our HTTP layer keeps no cache: every load reaches the server.
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
};

// Why a load ended without a page.
struct WebLoadError {
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr int64_t kCancelled = -999;
    static constexpr int64_t kUnsupportedURL = -1002;
    static constexpr int64_t kTimedOut = -1001;
    static constexpr int64_t kNetwork = -1005;
    static constexpr int64_t kTooManyRedirects = -1007;
    // A plain-http address outside the test mode: only https is fetched.
    static constexpr int64_t kSecureConnectionRequired = -1022;
    static constexpr int64_t kCannotLoad = -1100;
    // A navigation the delegate refused ended the load.
    static constexpr int64_t kFrameLoadInterrupted = 102;

    std::string domain;
    int64_t code = 0;
    std::string description;
};

// One entry of a web view's record of its loads.
struct WebLoadEvent {
    enum class Kind { ShouldStart, Start, Finish, Fail };
    Kind kind = Kind::Start;
    // The address concerned: the one asked about, or the page's (after
    // redirects) for start, finish and fail.
    std::string url;
    // ShouldStart: the web view kind's own navigation type and the answer.
    int64_t navigationType = 0;
    bool allowed = true;
    // Fail: the error code.
    int64_t errorCode = 0;
};

// Fetches the main request of a web page for both kinds of web view: http and
// https through the HTTP layer (HttpCall), one redirect hop at a time so that
// the view can ask before each; file URLs from disk. Only https is fetched
// (plain http as well in the HTTP layer's test mode); a redirect is followed
// only after the owner allowed it and only to such an address. Cookies are
// never stored or sent. One load at a time; the answer arrives once on the
// main run loop, unless the load was cancelled first. Main thread.
class WebPageLoader {
public:
    static constexpr int kMaxRedirects = 10;
    // A file larger than this is not loaded (it fails as cannot-load).
    static constexpr size_t kMaxFileBytes = 16 << 20;

    struct Page {
        std::string content;
        std::string mimeType;  // lower case, without parameters
        std::string url;       // the address it came from, after redirects
        long status = 0;
    };
    // Asked before a redirect hop is fetched; false refuses it.
    using AskRedirect = std::function<bool(const URLRequest& next)>;
    // The page, or the error when there is none.
    using Done = std::function<void(const std::optional<Page>& page, const WebLoadError& error)>;

    WebPageLoader();
    ~WebPageLoader();
    WebPageLoader(const WebPageLoader&) = delete;
    WebPageLoader& operator=(const WebPageLoader&) = delete;

    // Cancels a load under way (without its answer) and starts this one.
    void start(URLRequest request, AskRedirect askRedirect, Done done);
    // Ends the load under way; its answer never arrives.
    void cancel();
    bool isRunning() const { return static_cast<bool>(run_); }

    // Every request fetched so far, in order, redirect hops included.
    const std::vector<URLRequest>& fetchedRequests() const { return fetched_; }

    // A reference resolved against an absolute address; empty when either
    // does not parse.
    static std::string resolveURL(const std::string& baseURL, const std::string& reference);
    // Whether an address's scheme may be fetched over the network now.
    static bool isFetchableScheme(const std::string& scheme);

private:
    struct Run;
    void fetch(const std::shared_ptr<Run>& run, URLRequest request);
    void answer(const std::shared_ptr<Run>& run, const std::optional<Page>& page, const WebLoadError& error);

    std::shared_ptr<Run> run_;
    std::vector<URLRequest> fetched_;
};

}  // namespace platform
