#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"
#include "platform/ui/WebPageLoader.h"

namespace platform {

// What a web view shows and records, shared by both kinds of web view: the
// page fetched through the page loader (its text, MIME type and links), the
// requests fetched, and the record of its loads. Nothing is rendered and no
// script is run: a link is followed by followLink (the screen description
// shows the first links as buttons that follow them). A kind of web view tells its
// own delegate through the four hooks. Main thread.
class WebPageView : public UIView {
public:
    // Why a navigation starts, as the kinds of web view tell it apart.
    enum class Navigation { Other, LinkTapped, Reload, Redirect };

    struct Link {
        std::string url;  // absolute
        std::string text;
    };

    WebPageView();
    explicit WebPageView(const Rect& frame);
    ~WebPageView() override;

    // Ends a load under way; it fails as cancelled.
    void stopLoading();
    void reload();
    bool isLoading() const { return loading_; }

    // The request of the page shown or being loaded (after redirects).
    const std::optional<URLRequest>& request() const { return request_; }
    // Every request fetched, in order, redirect hops included.
    const std::vector<URLRequest>& loadedRequests() const { return loadedRequests_; }
    // Every question to the delegate and every start, finish and failure,
    // in order (navigation types as the kind of web view numbers them).
    const std::vector<WebLoadEvent>& loadEvents() const { return events_; }
    // The page shown: its text, MIME type and links.
    const std::string& pageContent() const { return content_; }
    const std::string& pageMIMEType() const { return mimeType_; }
    long pageStatus() const { return status_; }
    const std::vector<Link>& links() const { return links_; }
    // Follows a link of the page (by its text or its address) as a tap
    // would; false when the page has no such link.
    bool followLink(const std::string& textOrURL);

    // The first lines of the page's text (tags dropped), as the screen
    // description shows them; none for a page that is not text.
    std::vector<std::string> pageTextLines() const;
    // Links a screen description shows at most, as it shows at most
    // TextPreview::kMaxLines lines of text; a label counts the rest.
    static constexpr size_t kMaxLinksShown = 50;

    // The page's address, its first lines of text and its first links.
    void describeSelf(ScreenDescription& description) const override;

    // Links of an HTML text, resolved against the base address.
    static std::vector<Link> linksInHTML(const std::string& html, const std::string& baseURL);
    // A reference resolved against an absolute address; empty when either does not parse.
    static std::string resolveURL(const std::string& baseURL, const std::string& reference) {
        return WebPageLoader::resolveURL(baseURL, reference);
    }

protected:
    // Fetches the request after the delegate allowed it.
    void navigate(URLRequest request, Navigation navigation);
    // Shows a page given as data, after the delegate allowed it.
    void showData(std::string content, const std::string& mimeType, const std::string& url);

    // The kind of web view's delegate: asked before a navigation (and its
    // number for the record), told of a start, a finish and a failure.
    virtual bool shouldStart(const URLRequest& request, Navigation navigation, int64_t& navigationType) = 0;
    virtual void didStart() = 0;
    virtual void didFinish() = 0;
    virtual void didFail(const WebLoadError& error) = 0;

private:
    bool ask(const URLRequest& request, Navigation navigation);
    void showPage(std::string content, std::string mimeType, const std::string& baseURL, long status);
    bool begin(const URLRequest& request);
    void finish(uint64_t generation);
    void fail(WebLoadError error);
    void record(WebLoadEvent::Kind kind, int64_t errorCode = 0);

    WebPageLoader loader_;
    uint64_t generation_ = 0;
    bool loading_ = false;
    std::optional<URLRequest> request_;
    std::vector<URLRequest> loadedRequests_;
    std::vector<WebLoadEvent> events_;
    std::string content_;
    std::string mimeType_;
    long status_ = 0;
    std::vector<Link> links_;
};

}  // namespace platform
