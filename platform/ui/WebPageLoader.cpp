/*
 * Loads one page at a time, from a file or over HTTP, and follows redirects itself so that the
 * owner can refuse each one. start replaces any load in progress and hands a Run to fetch; a
 * redirect calls fetch again with the same Run, and the outcome goes through answer to the done
 * callback. Callbacks hold the Run weakly and check its owner, which cancel and answer clear, so a
 * late one does nothing.
 */
#include "platform/ui/WebPageLoader.h"

#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/CurlHandles.h"
#include "platform/services/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform {

namespace {


std::string lower(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Escapes are decoded, so a%20b becomes "a b". An address that cannot be parsed gives an empty
// path, which fetch reports as an unreadable file.
std::string filePathOfURL(const std::string& url) {
    CurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* path = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PATH, &path, CURLU_URLDECODE) != CURLUE_OK || !path) return {};
    std::string out(path);
    curl_free(path);
    return out;
}

WebLoadError urlError(int64_t code, std::string description) {
    return {WebLoadError::kURLErrorDomain, code, std::move(description)};
}

}  // namespace

// The state of one load, shared by all its redirect hops. The loader's run_ keeps it alive between
// callbacks, whose own pointers to it are weak.
struct WebPageLoader::Run {
    // Cleared when the loader cancels the run or goes.
    WebPageLoader* owner = nullptr;
    AskRedirect askRedirect;
    Done done;
    int hops = 0;
    std::shared_ptr<HttpCall> call;
};

WebPageLoader::WebPageLoader() = default;

WebPageLoader::~WebPageLoader() { cancel(); }

std::string WebPageLoader::resolveURL(const std::string& baseURL, const std::string& reference) {
    // An absolute address stays exactly as written (a sign-in compares its
    // redirect address by its text).
    const size_t colon = reference.find(':');
    // Only a well-formed scheme before the first colon makes the reference absolute.
    // "/login?next=a:b" has a colon too, but starts with a slash and so goes on to be resolved.
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(reference[0])) &&
        std::all_of(reference.begin(), reference.begin() + colon, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return reference;
    }
    CurlUrl handle(curl_url());
    if (!handle) return {};
    if (!baseURL.empty() && curl_url_set(handle.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK) return {};
    // The handle already holds the base, so libcurl resolves a relative reference against it: z on
    // the base path /x/y gives /x/z. With an empty base a relative reference fails and the result
    // is empty.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
    char* full = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &full, 0) != CURLUE_OK || !full) return {};
    std::string out(full);
    curl_free(full);
    return out;
}

bool WebPageLoader::isFetchableScheme(const std::string& scheme) {
    return scheme == "https" || (scheme == "http" && HttpClient::settings().allowPlainHttp);
}

void WebPageLoader::cancel() {
    if (!run_) return;
    // Cleared before the call is cancelled, so a reply that still arrives finds no owner. The done
    // callback of a cancelled load is not called.
    run_->owner = nullptr;
    if (run_->call) run_->call->cancel();
    run_.reset();
}

void WebPageLoader::start(URLRequest request, AskRedirect askRedirect, Done done) {
    cancel();
    run_ = std::make_shared<Run>();
    run_->owner = this;
    run_->askRedirect = std::move(askRedirect);
    run_->done = std::move(done);
    fetch(run_, std::move(request));
}

void WebPageLoader::answer(const std::shared_ptr<Run>& run, const std::optional<Page>& page,
                           const WebLoadError& error) {
    // A run that was cancelled or already answered is ignored, which keeps done to one call.
    // Callers must pass a pointer of their own, not run_, because run_ is reset below while run is
    // still in use.
    if (run->owner != this) return;
    // The run is detached before done is called, so done may start another load on this loader.
    run->owner = nullptr;
    run_.reset();
    // The answer may end the owner of this loader: nothing here is used after it.
    auto done = std::move(run->done);
    if (done) done(page, error);
}

void WebPageLoader::fetch(const std::shared_ptr<Run>& run, URLRequest request) {
    // Recorded before the scheme is checked, so refused addresses and redirect hops are listed as
    // well.
    fetched_.push_back(request);
    const std::string scheme = HttpClient::schemeOf(request.url);
    std::weak_ptr<Run> weak = run;
    if (scheme == "file") {
        const std::string path = filePathOfURL(request.url);
        std::error_code error;
        auto bytes = path.empty() ? std::nullopt : FileManager::readFile(path, WebPageLoader::kMaxFileBytes, &error);
        // Posted rather than answered here, so the owner is not called back from inside its own
        // start call.
        RunLoop::main().post([weak, bytes = std::move(bytes), url = request.url] {
            auto run = weak.lock();
            if (!run || !run->owner) return;
            if (!bytes) {
                run->owner->answer(run, std::nullopt, urlError(WebLoadError::kCannotLoad, "the file could not be read"));
                return;
            }
            const std::string lowered = lower(url);
            const bool html = lowered.ends_with(".html") || lowered.ends_with(".htm");
            const char* mimeType = html ? "text/html" : lowered.ends_with(".xml") ? "text/xml" : "application/octet-stream";
            // A file has no HTTP status, so 200 stands for a successful read.
            Page page{std::string(bytes->begin(), bytes->end()), mimeType, url, 200};
            run->owner->answer(run, page, {});
        });
        return;
    }
    if (!isFetchableScheme(scheme)) {
        // Plain http gets here only when the settings do not allow it, and has an error code of
        // its own.
        const bool plain = scheme == "http";
        RunLoop::main().post([weak, plain] {
            auto run = weak.lock();
            if (!run || !run->owner) return;
            run->owner->answer(run, std::nullopt,
                               plain ? urlError(WebLoadError::kSecureConnectionRequired, "only https is loaded")
                                     : urlError(WebLoadError::kUnsupportedURL, "unsupported URL"));
        });
        return;
    }
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    http.body = request.body;
    // The reply below must see each redirect itself, to count it and to ask the owner.
    http.followRedirects = false;
    if (request.timeoutInterval > 0) {
        // Rounded up to whole seconds, at least one: 0.4 becomes 1 and 2.5 becomes 3. An interval
        // of zero or less leaves the request's default in place.
        http.idleTimeoutSeconds = std::max(1L, static_cast<long>(std::ceil(request.timeoutInterval)));
    }
    run->call = HttpCall::start(
        "Web page load", [http](HttpCall& call) { return call.perform(http); }, {},
        [weak, request](const HttpResponse& response) {
            auto run = weak.lock();
            if (!run || !run->owner) return;
            WebPageLoader* self = run->owner;
            // This call is finished; a redirect puts a new one in its place.
            run->call.reset();
            if (response.canceled) {
                self->answer(run, std::nullopt, urlError(WebLoadError::kCancelled, "cancelled"));
                return;
            }
            if (!response.error.empty()) {
                self->answer(run, std::nullopt, urlError(WebLoadError::kNetwork, response.error));
                return;
            }
            std::string target;
            // Location may be relative, so it is resolved against the address of this hop, not of
            // the first request. Without a usable header the client's redirectURL is tried.
            if (auto location = response.header("location")) target = resolveURL(request.url, *location);
            if (target.empty()) target = response.redirectURL;
            // A redirect status without a target is not followed; its body is answered as an
            // ordinary page.
            if (isRedirectStatus(response.status) && !target.empty()) {
                // hops counts the redirects already followed, so exactly kMaxRedirects of them are
                // followed and the next one fails.
                if (run->hops >= kMaxRedirects) {
                    self->answer(run, std::nullopt, urlError(WebLoadError::kTooManyRedirects, "too many redirects"));
                    return;
                }
                URLRequest next = request;
                next.url = target;
                // 307 and 308 repeat the method and body; the others go on with GET.
                if (response.status != 307 && response.status != 308) {
                    next.method = "GET";
                    next.body.clear();
                }
                // The page asked for this hop, not the user: the owner decides
                // before anything is fetched from it.
                if (run->askRedirect && !run->askRedirect(next)) {
                    // askRedirect may have cancelled this load, started another or ended the
                    // loader, so the owner is read again from the run; self may no longer be
                    // valid.
                    if (!run->owner) return;
                    run->owner->answer(run, std::nullopt,
                                       {WebLoadError::kWebKitErrorDomain, WebLoadError::kFrameLoadInterrupted,
                                        "frame load interrupted"});
                    return;
                }
                if (!run->owner) return;  // the owner started another load or went
                ++run->hops;
                run->owner->fetch(run, std::move(next));
                return;
            }
            // "Text/HTML; charset=utf-8" ends up as "text/html": the parameters are cut here,
            // trailing spaces are dropped and the rest is lowered. A missing header counts as
            // text/html.
            std::string mimeType = response.header("content-type").value_or("text/html");
            if (auto semicolon = mimeType.find(';'); semicolon != std::string::npos) mimeType.resize(semicolon);
            while (!mimeType.empty() && std::isspace(static_cast<unsigned char>(mimeType.back()))) mimeType.pop_back();
            // request is the one for this hop, so after redirects the page carries the final
            // address. The HTTP status is passed on for the owner to judge.
            self->answer(run, Page{response.body, lower(mimeType), request.url, response.status}, {});
        });
}

}  // namespace platform
