#include "platform/ui/UIWebView.h"

#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/ScreenDescription.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// Pages larger than this are not kept in memory.
constexpr size_t kMaxFileBytes = 16 << 20;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string decodeEntities(const std::string& text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, plain] : entities) {
                if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += plain;
                    i += std::char_traits<char>::length(entity);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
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
                space = !out.empty();
            } else {
                if (space) out += ' ';
                space = false;
                out += c;
            }
        }
    }
    return decodeEntities(out);
}

std::optional<std::string> attribute(const std::string& tag, const std::string& name) {
    const std::string lowered = lower(tag);
    for (size_t at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(lowered[at - 1]))) continue;
        size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size()) return std::nullopt;
        if (tag[i] == '"' || tag[i] == '\'') {
            const size_t end = tag.find(tag[i], i + 1);
            if (end == std::string::npos) return std::nullopt;
            return decodeEntities(tag.substr(i + 1, end - i - 1));
        }
        size_t end = i;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
        return decodeEntities(tag.substr(i, end - i));
    }
    return std::nullopt;
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string filePathOfURL(const std::string& url) {
    CurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* path = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PATH, &path, CURLU_URLDECODE) != CURLUE_OK || !path) return {};
    std::string out(path);
    curl_free(path);
    return out;
}

}  // namespace

UIWebView::UIWebView() = default;

UIWebView::UIWebView(const Rect& frame) : UIView(frame) {}

UIWebView::~UIWebView() {
    if (call_) call_->cancel();
}

std::string UIWebView::resolveURL(const std::string& baseURL, const std::string& reference) {
    // An absolute address stays exactly as written (a sign-in compares its
    // redirect address by its text).
    const size_t colon = reference.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(reference[0])) &&
        std::all_of(reference.begin(), reference.begin() + colon, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return reference;
    }
    CurlUrl handle(curl_url());
    if (!handle) return {};
    if (!baseURL.empty() && curl_url_set(handle.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK) return {};
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
    char* full = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &full, 0) != CURLUE_OK || !full) return {};
    std::string out(full);
    curl_free(full);
    return out;
}

std::vector<UIWebView::Link> UIWebView::linksInHTML(const std::string& html, const std::string& baseURL) {
    std::vector<Link> links;
    const std::string lowered = lower(html);
    size_t at = 0;
    while ((at = lowered.find("<a", at)) != std::string::npos) {
        const size_t tagEnd = lowered.find('>', at);
        if (tagEnd == std::string::npos) break;
        const char after = lowered[at + 2];
        if (!std::isspace(static_cast<unsigned char>(after))) {
            at += 2;
            continue;
        }
        const std::string tag = html.substr(at + 2, tagEnd - at - 2);
        size_t close = lowered.find("</a", tagEnd);
        if (close == std::string::npos) close = html.size();
        auto href = attribute(" " + tag, "href");
        if (href && !href->empty()) {
            std::string url = resolveURL(baseURL, *href);
            if (!url.empty()) {
                std::string text = visibleText(html.substr(tagEnd + 1, close - tagEnd - 1));
                links.push_back({url, text.empty() ? url : text});
            }
        }
        at = close;
    }
    return links;
}

bool UIWebView::ask(const URLRequest& request, UIWebViewNavigationType type) {
    auto delegate = delegate_.lock();
    return !delegate || delegate->webViewShouldStartLoadWithRequestNavigationType(*this, request, type);
}

void UIWebView::beginLoad() {
    if (call_) call_->cancel();
    call_.reset();
    ++generation_;
    const bool wasLoading = loading_;
    loading_ = false;
    if (wasLoading) {
        if (auto delegate = delegate_.lock()) {
            delegate->webViewDidFailLoadWithError(*this, {kURLErrorDomain, kErrorCancelled, "cancelled"});
        }
    }
}

void UIWebView::navigate(URLRequest request, UIWebViewNavigationType type) {
    if (!ask(request, type)) return;
    beginLoad();
    request_ = request;
    loading_ = true;
    const uint64_t generation = generation_;
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
    if (generation != generation_) return;  // the delegate started another load
    fetch(std::move(request), 0, generation);
}

void UIWebView::fetch(URLRequest request, int hops, uint64_t generation) {
    loadedRequests_.push_back(request);
    request_ = request;
    const std::string scheme = HttpClient::schemeOf(request.url);
    if (scheme == "file") {
        const std::string path = filePathOfURL(request.url);
        std::error_code error;
        auto bytes = path.empty() ? std::nullopt : FileManager::readFile(path, kMaxFileBytes, &error);
        std::weak_ptr<UIView> weak = shared_from_this();
        RunLoop::main().post([weak, generation, bytes = std::move(bytes), url = request.url] {
            auto self = std::static_pointer_cast<UIWebView>(weak.lock());
            if (!self || generation != self->generation_) return;
            if (!bytes) {
                self->fail({kURLErrorDomain, kErrorCannotLoad, "the file could not be read"});
                return;
            }
            const bool html = lower(url).ends_with(".html") || lower(url).ends_with(".htm");
            self->showPage(std::string(bytes->begin(), bytes->end()), html ? "text/html" : "application/octet-stream",
                           url, 200);
            self->finish(generation);
        });
        return;
    }
    if (scheme != "http" && scheme != "https") {
        std::weak_ptr<UIView> weak = shared_from_this();
        RunLoop::main().post([weak, generation] {
            auto self = std::static_pointer_cast<UIWebView>(weak.lock());
            if (self && generation == self->generation_) {
                self->fail({kURLErrorDomain, kErrorUnsupportedURL, "unsupported URL"});
            }
        });
        return;
    }
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    http.body = request.body;
    http.followRedirects = false;
    std::weak_ptr<UIView> weak = shared_from_this();
    call_ = HttpCall::start(
        "Web view load", [http](HttpCall& call) { return call.perform(http); }, {},
        [weak, generation, hops, request](const HttpResponse& response) {
            auto self = std::static_pointer_cast<UIWebView>(weak.lock());
            if (!self || generation != self->generation_) return;
            self->call_.reset();
            if (response.canceled) {
                self->fail({kURLErrorDomain, kErrorCancelled, "cancelled"});
                return;
            }
            if (!response.error.empty()) {
                self->fail({kURLErrorDomain, kErrorNetwork, response.error});
                return;
            }
            std::string target;
            if (auto location = response.header("location")) target = resolveURL(request.url, *location);
            if (target.empty()) target = response.redirectURL;
            if (isRedirectStatus(response.status) && !target.empty()) {
                if (hops >= kMaxRedirects) {
                    self->fail({kURLErrorDomain, kErrorTooManyRedirects, "too many redirects"});
                    return;
                }
                URLRequest next;
                next.url = target;
                if (response.status == 307 || response.status == 308) {
                    next.method = request.method;
                    next.body = request.body;
                }
                next.headers = request.headers;
                // The page asked for this hop, not the user: the delegate
                // decides before anything is fetched from it.
                if (!self->ask(next, UIWebViewNavigationType::Other)) {
                    self->fail({kWebKitErrorDomain, kErrorFrameLoadInterrupted, "frame load interrupted"});
                    return;
                }
                if (generation != self->generation_) return;
                self->fetch(std::move(next), hops + 1, generation);
                return;
            }
            std::string mimeType = response.header("content-type").value_or("text/html");
            if (auto semicolon = mimeType.find(';'); semicolon != std::string::npos) mimeType.resize(semicolon);
            self->showPage(response.body, lower(mimeType), request.url, response.status);
            self->finish(generation);
        });
}

void UIWebView::showPage(std::string content, std::string mimeType, const std::string& baseURL, long status) {
    content_ = std::move(content);
    mimeType_ = std::move(mimeType);
    status_ = status;
    baseURL_ = baseURL;
    links_ = mimeType_ == "text/html" ? linksInHTML(content_, baseURL) : std::vector<Link>{};
}

void UIWebView::finish(uint64_t generation) {
    if (generation != generation_ || !loading_) return;
    loading_ = false;
    if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

void UIWebView::fail(WebLoadError error) {
    if (!loading_) return;
    loading_ = false;
    call_.reset();
    if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

void UIWebView::loadRequest(const URLRequest& request) { navigate(request, UIWebViewNavigationType::Other); }

void UIWebView::loadHTMLStringBaseURL(const std::string& html, const std::optional<std::string>& baseURL) {
    loadDataMIMETypeTextEncodingNameBaseURL(std::vector<uint8_t>(html.begin(), html.end()), "text/html", "utf-8",
                                            baseURL);
}

void UIWebView::loadDataMIMETypeTextEncodingNameBaseURL(const std::vector<uint8_t>& data, const std::string& mimeType,
                                                        const std::string& textEncodingName,
                                                        const std::optional<std::string>& baseURL) {
    (void)textEncodingName;
    URLRequest request;
    request.url = baseURL.value_or("about:blank");
    if (!ask(request, UIWebViewNavigationType::Other)) return;
    beginLoad();
    request_ = request;
    loadedRequests_.push_back(request);
    loading_ = true;
    const uint64_t generation = generation_;
    showPage(std::string(data.begin(), data.end()), lower(mimeType), request.url, 0);
    if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
    std::weak_ptr<UIView> weak = shared_from_this();
    RunLoop::main().post([weak, generation] {
        if (auto self = std::static_pointer_cast<UIWebView>(weak.lock())) self->finish(generation);
    });
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    return {};
}

void UIWebView::stopLoading() {
    if (!loading_) return;
    if (call_) call_->cancel();
    call_.reset();
    ++generation_;
    fail({kURLErrorDomain, kErrorCancelled, "cancelled"});
}

void UIWebView::reload() {
    if (request_) navigate(*request_, UIWebViewNavigationType::Reload);
}

bool UIWebView::followLink(const std::string& textOrURL) {
    for (const auto& link : links_) {
        if (link.text != textOrURL && link.url != textOrURL) continue;
        URLRequest request;
        request.url = link.url;
        navigate(std::move(request), UIWebViewNavigationType::LinkClicked);
        return true;
    }
    return false;
}

void UIWebView::describeSelf(ScreenDescription& description) const {
    if (!request_) return;
    ScreenElement page;
    page.kind = ScreenElementKind::Label;
    page.text = "web page: " + request_->url;
    if (loading_) page.states.push_back("loading");
    description.add(std::move(page));
    std::weak_ptr<UIView> weak = std::const_pointer_cast<UIView>(shared_from_this());
    for (const auto& link : links_) {
        ScreenElement e;
        e.kind = ScreenElementKind::Button;
        e.text = link.text;
        e.view = weak;
        e.activate = [weak, url = link.url] {
            auto self = std::static_pointer_cast<UIWebView>(weak.lock());
            return self && self->followLink(url);
        };
        description.add(std::move(e));
    }
}

}  // namespace platform
