/*
 * Carries a page load from question to outcome and keeps its traces, rendering nothing. A
 * navigation passes through ask, begin, the loader, showPage and then finish or fail, and data
 * handed in directly takes the same path without the loader. Each question, start and outcome is
 * appended to events_. generation_ rises whenever a load begins or is stopped, so an answer that
 * belongs to an earlier load can be recognised and dropped. The stored content and links then feed
 * the screen description, whose buttons lead back into navigate.
 */
#include "platform/ui/WebPageView.h"

#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextPreview.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// Changes bytes in place and keeps the length, so an offset found in the lowered copy also fits
// the original text. The unsigned char parameter matters because tolower is undefined for negative
// char values.
std::string webPageViewLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The visible text of an element's inner HTML: tags dropped, white space
// folded.
std::string visibleText(const std::string& html) {
    std::string out;
    bool inTag = false;
    bool space = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                // White space is only remembered here and written before the next visible
                // character, so leading and trailing runs vanish: "<b>Read</b>  more " becomes
                // "Read more". A tag itself adds no space.
                space = !out.empty();
            } else {
                if (space) out += ' ';
                space = false;
                out += c;
            }
        }
    }
    // Entities are decoded after the tags are dropped; decoded earlier, an escaped "&lt;" would be
    // taken for the start of a tag.
    return TextPreview::decodeEntities(out);
}

// The name must be given in lower case, since it is sought in a lowered copy; the value is cut
// from the original tag and keeps its case.
std::optional<std::string> attribute(const std::string& tag, const std::string& name) {
    const std::string lowered = webPageViewLower(tag);
    for (size_t at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
        // White space must come before the name, so "data-href" does not pass for "href". A match
        // at position 0 has nothing before it and is skipped too.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(lowered[at - 1]))) continue;
        size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        // A name without "=" has no value here; the search goes on to a later occurrence.
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size()) return std::nullopt;
        if (tag[i] == '"' || tag[i] == '\'') {
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside. Without a closing quote there is no value.
            const size_t end = tag.find(tag[i], i + 1);
            if (end == std::string::npos) return std::nullopt;
            return TextPreview::decodeEntities(tag.substr(i + 1, end - i - 1));
        }
        size_t end = i;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
        return TextPreview::decodeEntities(tag.substr(i, end - i));
    }
    return std::nullopt;
}

}  // namespace

WebPageView::WebPageView() = default;

WebPageView::WebPageView(const Rect& frame) : UIView(frame) {}

WebPageView::~WebPageView() = default;

// Searches the lowered copy but cuts tags and text from the original, which keeps the case of
// addresses and labels. Links come out in page order, and duplicates are kept.
std::vector<WebPageView::Link> WebPageView::linksInHTML(const std::string& html, const std::string& baseURL) {
    std::vector<Link> links;
    const std::string lowered = webPageViewLower(html);
    size_t at = 0;
    while ((at = lowered.find("<a", at)) != std::string::npos) {
        const size_t tagEnd = lowered.find('>', at);
        if (tagEnd == std::string::npos) break;
        const char after = lowered[at + 2];
        // Rules out longer names such as "<abbr", and a bare "<a>", which has no attributes. The
        // index at + 2 exists because tagEnd lies at or beyond it.
        if (!std::isspace(static_cast<unsigned char>(after))) {
            at += 2;
            continue;
        }
        const std::string tag = html.substr(at + 2, tagEnd - at - 2);
        size_t close = lowered.find("</a", tagEnd);
        // An anchor that is never closed takes the rest of the page as its text, and the scan ends
        // with it.
        if (close == std::string::npos) close = html.size();
        auto href = attribute(" " + tag, "href");
        if (href && !href->empty()) {
            std::string url = resolveURL(baseURL, *href);
            if (!url.empty()) {
                std::string text = visibleText(html.substr(tagEnd + 1, close - tagEnd - 1));
                // A link without visible text, such as one around an image, is labelled with its
                // address.
                links.push_back({url, text.empty() ? url : text});
            }
        }
        at = close;
    }
    return links;
}

// The address comes from request_, so a start must be recorded after request_ is set, and the
// failure of a replaced load before.
void WebPageView::record(WebLoadEvent::Kind kind, int64_t errorCode) {
    WebLoadEvent event;
    event.kind = kind;
    event.url = request_ ? request_->url : std::string();
    event.errorCode = errorCode;
    events_.push_back(std::move(event));
}

bool WebPageView::ask(const URLRequest& request, Navigation navigation) {
    WebLoadEvent event;
    event.kind = WebLoadEvent::Kind::ShouldStart;
    event.url = request.url;
    // The hook returns the answer and also fills in navigationType. The event is appended only
    // afterwards, so anything the hook itself records stands before it.
    event.allowed = shouldStart(request, navigation, event.navigationType);
    const bool allowed = event.allowed;
    events_.push_back(std::move(event));
    return allowed;
}

// Ends the load under way (it fails as cancelled) and makes the request the
// page's; false when the delegate started another load meanwhile.
bool WebPageView::begin(const URLRequest& request) {
    loader_.cancel();
    ++generation_;
    if (loading_) {
        // Cleared before didFail, so a stopLoading call from inside that hook does nothing. The
        // old request_ is still in place, which gives the failure the replaced load's address.
        loading_ = false;
        record(WebLoadEvent::Kind::Fail, WebLoadError::kCancelled);
        didFail({WebLoadError::kURLErrorDomain, WebLoadError::kCancelled, "cancelled"});
    }
    const uint64_t generation = generation_;
    // Only the request changes here; content_, mimeType_ and links_ keep the earlier page until
    // showPage runs.
    request_ = request;
    loadedRequests_.push_back(request);
    loading_ = true;
    record(WebLoadEvent::Kind::Start);
    didStart();
    // A load begun or stopped inside didStart has changed generation_; the caller must then leave
    // without fetching or showing anything.
    return generation == generation_;
}

void WebPageView::navigate(URLRequest request, Navigation navigation) {
    // A refusal comes before begin, so a load already under way carries on undisturbed.
    if (!ask(request, navigation)) return;
    if (!begin(request)) return;
    const uint64_t generation = generation_;
    std::weak_ptr<UIView> weak = shared_from_this();
    loader_.start(
        std::move(request),
        [weak](const URLRequest& next) {
            auto self = std::static_pointer_cast<WebPageView>(weak.lock());
            if (!self || !self->ask(next, Navigation::Redirect)) return false;
            // Later events, and a reload, then use the address of this hop instead of the first
            // one.
            self->request_ = next;
            self->loadedRequests_.push_back(next);
            return true;
        },
        [weak, generation](const std::optional<WebPageLoader::Page>& page, const WebLoadError& error) {
            auto self = std::static_pointer_cast<WebPageView>(weak.lock());
            if (!self || generation != self->generation_) return;
            if (!page) {
                self->fail(error);
                return;
            }
            // The page is stored before finish, so didFinish already sees its content and links.
            self->showPage(page->content, page->mimeType, page->url, page->status);
            self->finish(generation);
        });
}

void WebPageView::showData(std::string content, const std::string& mimeType, const std::string& url) {
    URLRequest request;
    request.url = url;
    if (!ask(request, Navigation::Other)) return;
    if (!begin(request)) return;
    // showPage compares MIME types in lower case; the loader delivers them so, but a caller's type
    // has to be lowered. Status 0 stands for a page without a server answer.
    showPage(std::move(content), webPageViewLower(mimeType), url, 0);
    const uint64_t generation = generation_;
    std::weak_ptr<UIView> weak = shared_from_this();
    // The finish is posted, so loading_ stays true until the run loop reaches it. If another load
    // begins or this one is stopped before then, the generation differs and finish does nothing.
    RunLoop::main().post([weak, generation] {
        if (auto self = std::static_pointer_cast<WebPageView>(weak.lock())) self->finish(generation);
    });
}

void WebPageView::showPage(std::string content, std::string mimeType, const std::string& baseURL, long status) {
    content_ = std::move(content);
    mimeType_ = std::move(mimeType);
    status_ = status;
    // A page of another type gets an empty list, which also clears the links of the page before
    // it.
    links_ = mimeType_ == "text/html" ? linksInHTML(content_, baseURL) : std::vector<Link>{};
}

void WebPageView::finish(uint64_t generation) {
    if (generation != generation_ || !loading_) return;
    // Cleared before didFinish, so a load started from that hook does not record this one as
    // cancelled.
    loading_ = false;
    record(WebLoadEvent::Kind::Finish);
    didFinish();
}

// Does not compare generations; callers do that or have just ended the load themselves. Taking the
// error by value keeps it intact while loader_.cancel() drops the run.
void WebPageView::fail(WebLoadError error) {
    if (!loading_) return;
    loading_ = false;
    loader_.cancel();
    record(WebLoadEvent::Kind::Fail, error.code);
    didFail(error);
}

void WebPageView::stopLoading() {
    if (!loading_) return;
    loader_.cancel();
    // Makes a finish already posted by showData stale. loading_ must still be true here, or fail
    // would return without telling the delegate.
    ++generation_;
    fail({WebLoadError::kURLErrorDomain, WebLoadError::kCancelled, "cancelled"});
}

void WebPageView::reload() {
    // After redirects this asks for the last hop. A page given as data is fetched from its
    // address.
    if (request_) navigate(*request_, Navigation::Reload);
}

// True means that a link matched, even if the delegate then refuses the navigation. With equal
// texts the first link wins.
bool WebPageView::followLink(const std::string& textOrURL) {
    for (const auto& link : links_) {
        if (link.text != textOrURL && link.url != textOrURL) continue;
        URLRequest request;
        request.url = link.url;
        navigate(std::move(request), Navigation::LinkTapped);
        return true;
    }
    return false;
}

std::vector<std::string> WebPageView::pageTextLines() const {
    if (mimeType_ == "text/html" || mimeType_ == "text/xml" || mimeType_ == "application/xml") {
        return TextPreview::firstLinesOfMarkup(content_);
    }
    const std::string_view head = std::string_view(content_).substr(0, std::min(content_.size(), TextPreview::kHeadBytes));
    // Content that does not look like UTF-8 text, an image for instance, yields no lines.
    if (!TextPreview::isUTF8TextHead(head)) return {};
    return TextPreview::firstLines(head);
}

void WebPageView::describeSelf(ScreenDescription& description) const {
    if (!request_) return;
    ScreenElement page;
    page.kind = ScreenElementKind::Label;
    page.text = "web page: " + request_->url;
    if (loading_) page.states.push_back("loading");
    description.add(std::move(page));
    for (auto& line : pageTextLines()) {
        ScreenElement e;
        e.kind = ScreenElementKind::Label;
        e.text = std::move(line);
        description.add(std::move(e));
    }
    // shared_from_this gives a pointer to const in a const method, hence the cast. Holding it
    // weakly keeps the description from prolonging the view's life.
    std::weak_ptr<UIView> weak = std::const_pointer_cast<UIView>(shared_from_this());
    const size_t shown = std::min(links_.size(), kMaxLinksShown);
    for (size_t i = 0; i < shown; ++i) {
        const Link& link = links_[i];
        ScreenElement e;
        e.kind = ScreenElementKind::Button;
        e.text = link.text;
        e.view = weak;
        // Captures the address, not the index, because links_ may belong to another page by the
        // time the button is pressed; followLink then finds no match and returns false.
        e.activate = [weak, url = link.url] {
            auto self = std::static_pointer_cast<WebPageView>(weak.lock());
            return self && self->followLink(url);
        };
        description.add(std::move(e));
    }
    // With 60 links, 50 become buttons and the label reads "10 more links".
    if (links_.size() > shown) {
        ScreenElement more;
        more.kind = ScreenElementKind::Label;
        more.text = TextUtils::groupedThousands(static_cast<int64_t>(links_.size() - shown)) + " more links";
        description.add(std::move(more));
    }
}

}  // namespace platform
