/*
 * Carries a request to its end on the calling thread through libcurl, with one exchange for each
 * address visited. perform checks the scheme, has performOnce do the exchange, and decides from
 * the status and the redirect target whether to return or go on with a new address, method and
 * body. performOnce sets up a fresh handle and shares a local Exchange with the callbacks, which
 * run inside curl_easy_perform on the same thread and so need no lock; the cancel flag is atomic
 * because other threads set it. A callback that stops the transfer first leaves its reason in the
 * response.
 */
#include "platform/services/HttpClient.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/Container.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedSetting.h"

#include "platform/services/CurlHandles.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {

namespace {


constexpr size_t kErrorBodyCap = 1 << 20;
// The two caps act differently in writeBody: a 2xx body kept in memory that passes 16 MiB fails
// the exchange, while the body of another status is cut at 1 MiB and the exchange goes on.
constexpr size_t kMemoryBodyCap = 16 << 20;

std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string urlPart(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    // An absent part and a failed read both give an empty string. On success libcurl hands over an
    // allocated string, which is copied and then released with curl_free.
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

bool isRedirect(long status) {
    // Other 3xx codes, such as 304, are not followed and reach the caller as ordinary answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state of one exchange, shared with libcurl's callbacks.
struct Exchange {
    const HttpRequest* request = nullptr;
    const HttpProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    CURL* curl = nullptr;
    // Selects which pair of counters onProgress reports, upload or download.
    bool sendsBody = false;
    // Body source.
    CFile bodyFile;
    // Bytes of the file part, or of the in-memory body, still to be handed to libcurl; the prefix
    // and suffix are tracked by their own positions.
    uint64_t bodyLeft = 0;
    size_t bodyPos = 0;
    size_t prefixPos = 0;
    size_t suffixPos = 0;
    // Bytes of the whole body: prefix, file part and suffix.
    uint64_t bodySize = 0;
    // Answer.
    HttpResponse response;
    CFile downloadFile;
    bool bodyToFile = false;
    bool bodyToSink = false;
    // True once the answer's head has been judged and the body's destination chosen. It stays
    // false when no body byte arrives, which is how performOnce knows that onHead is still owed
    // its call.
    bool decided = false;
    // Tells performOnce that a callback ended the transfer and has set the error text, which
    // libcurl's general message must not replace.
    bool localFailure = false;
    // An ftp:// read: every byte of the data connection is the file.
    bool ftp = false;
    uint64_t received = 0;
};

int64_t announcedLength(CURL* curl) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

// The head of a successful answer goes to the request's onHead once.
bool handHead(Exchange& ex) {
    if (!ex.request->onHead || ex.request->onHead(ex.response, announcedLength(ex.curl))) return true;
    ex.localFailure = true;
    ex.response.error = "the answer was refused";
    return false;
}

// Fills libcurl's buffer with the next bytes of the body, crossing from prefix to file to suffix
// within one call where there is room. With a prefix of 100 bytes, a file part of 1000, a suffix
// of 50 and room for 512, full reads give 100+412, then 512, then 76+50.
size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t room = size * count;
    size_t written = 0;
    auto copyFrom = [&](const std::string& text, size_t& position) {
        const size_t n = std::min(room - written, text.size() - position);
        std::copy_n(text.data() + position, n, buffer + written);
        position += n;
        written += n;
    };
    // The prefix and suffix go only with a file; an in-memory body is sent without them.
    if (ex->bodyFile) copyFrom(ex->request->bodyPrefix, ex->prefixPos);
    if (written < room && ex->bodyLeft > 0) {
        const size_t want = std::min<uint64_t>(room - written, ex->bodyLeft);
        if (ex->bodyFile) {
            size_t got = std::fread(buffer + written, 1, want, ex->bodyFile.get());
            // Nothing read while bytes are still owed means the file failed or became shorter. The
            // body's size was already announced, so the transfer is aborted instead of ending
            // short.
            if (got == 0) {
                ex->localFailure = true;
                ex->response.error = "the file to send could not be read";
                return CURL_READFUNC_ABORT;
            }
            ex->bodyLeft -= got;
            written += got;
        } else {
            std::copy_n(ex->request->body.data() + ex->bodyPos, want, buffer + written);
            ex->bodyPos += want;
            ex->bodyLeft -= want;
            written += want;
        }
    }
    // A short fread leaves bodyLeft above 0, and the suffix then waits for a later call, so it
    // cannot land in the middle of the file's bytes.
    if (ex->bodyFile && ex->bodyLeft == 0) copyFrom(ex->request->bodySuffix, ex->suffixPos);
    return written;
}

// Takes one piece of the answer's body. The first piece settles where the body goes: onBody comes
// before downloadFile, and an unsuccessful answer stays in memory whichever is set. Returning a
// count other than the bytes given makes libcurl fail the transfer, which is how the refusals here
// stop it.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (!ex->decided) {
        long status = 0;
        curl_easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &status);
        ex->decided = true;
        ex->response.status = status;
        // While ftp data is flowing the server's code is still a preliminary one such as 150, so
        // the 2xx test cannot be used for it.
        const bool success = ex->ftp || (status >= 200 && status < 300);
        ex->bodyToSink = success && static_cast<bool>(ex->request->onBody);
        ex->bodyToFile = success && !ex->bodyToSink && !ex->request->downloadFile.empty();
        if (success && !handHead(*ex)) return 0;
        if (ex->bodyToFile) {
            // Opened only once the answer is known to be a success, so an error answer does not
            // truncate a file that is already there.
            ex->downloadFile = ContainerRoot::openStream(ex->request->downloadFile, "wb");
            if (!ex->downloadFile) {
                ex->localFailure = true;
                ex->response.error = "the download file could not be made";
                return 0;
            }
        }
    }
    ex->received += bytes;
    if (ex->bodyToSink) {
        if (!ex->request->onBody(data, bytes)) {
            ex->localFailure = true;
            ex->response.error = "the answer was refused";
            return 0;
        }
        return bytes;
    }
    if (ex->bodyToFile) {
        if (std::fwrite(data, 1, bytes, ex->downloadFile.get()) != bytes) {
            ex->localFailure = true;
            ex->response.error = "the download file could not be written";
            return 0;
        }
        return bytes;
    }
    long status = 0;
    curl_easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &status);
    const size_t cap = (status >= 200 && status < 300) ? kMemoryBodyCap : kErrorBodyCap;
    if (ex->response.body.size() + bytes > cap) {
        if (status >= 200 && status < 300) {
            ex->localFailure = true;
            ex->response.error = "the answer is too large";
            return 0;
        }
        // With 1,048,000 bytes held and 1,000 more arriving, 576 are kept. The whole piece is
        // still reported as taken, so the rest of the error body drains without failing the
        // exchange.
        ex->response.body.append(data, cap - ex->response.body.size());
        return bytes;
    }
    ex->response.body.append(data, bytes);
    return bytes;
}

size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string line(data, size * count);
    // A status line begins a new head. One exchange can bring several, for example an interim 100
    // before the real answer, and only the fields of the last are kept.
    if (line.rfind("HTTP/", 0) == 0) {
        ex->response.headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    // Lines without a colon, such as the blank line that closes the head, carry no field.
    if (colon == std::string::npos) return size * count;
    std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    auto last = value.find_last_not_of(" \t\r\n");
    // For "Content-Type: text/html" the value starts as " text/html" plus the line end; first is 1
    // and last is 9, which leaves the 9 characters of "text/html".
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    ex->response.headers.emplace_back(std::move(name), std::move(value));
    return size * count;
}

int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* ex = static_cast<Exchange*>(user);
    // A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this
    // while no data moves, so a stalled transfer notices the cancellation too.
    if (ex->cancel && ex->cancel->load()) return 1;
    if (ex->progress && *ex->progress) {
        if (ex->sendsBody) {
            (*ex->progress)(static_cast<uint64_t>(std::max<curl_off_t>(ulNow, 0)),
                            static_cast<uint64_t>(std::max<curl_off_t>(ulTotal, 0)));
        } else {
            (*ex->progress)(static_cast<uint64_t>(std::max<curl_off_t>(dlNow, 0)),
                            static_cast<uint64_t>(std::max<curl_off_t>(dlTotal, 0)));
        }
    }
    return 0;
}

// One exchange with one URL, no redirect followed.
HttpResponse performOnce(const HttpRequest& request, const std::string& url, const std::string& method,
                         bool withBody, bool sameOrigin, const HttpClient::Settings& settings,
                         const HttpProgress& progress, const std::atomic<bool>* cancel, std::string* location) {
    // Declared before the curl handle and so destroyed after it, because the handle keeps pointers
    // to this object.
    Exchange ex;
    ex.request = &request;
    ex.progress = &progress;
    ex.cancel = cancel;
    CurlEasy curl(curl_easy_init());
    if (!curl) {
        ex.response.error = "no HTTP handle";
        return std::move(ex.response);
    }
    ex.curl = curl.get();
    CURL* h = curl.get();

    if (withBody) {
        if (!request.bodyFile.empty()) {
            ex.bodyFile = ContainerRoot::openStream(request.bodyFile, "rb");
            if (!ex.bodyFile) {
                ex.response.error = "the file to send could not be opened";
                return std::move(ex.response);
            }
            // The file as opened, whatever its path named a moment before
            // (a descriptor's own name was vetted where it was opened).
            if (request.bodyFileInContainer && !Container::namesOpenDescriptor(request.bodyFile) &&
                Container::leadsOutside("/proc/self/fd/" + std::to_string(::fileno(ex.bodyFile.get())))) {
                ex.response.error = "the file to send leads outside the container";
                ex.response.bodyFileLeadsOutside = true;
                return std::move(ex.response);
            }
            if (std::fseek(ex.bodyFile.get(), 0, SEEK_END) != 0) {
                ex.response.error = "the file to send could not be read";
                return std::move(ex.response);
            }
            const long end = std::ftell(ex.bodyFile.get());
            const uint64_t size = end < 0 ? 0 : static_cast<uint64_t>(end);
            // Offset and length are clamped to the file. For a file of 1000 bytes, offset 900 with
            // length 500 sends 100 bytes, and offset 2000 sends none.
            const uint64_t offset = std::min(request.bodyFileOffset, size);
            ex.bodyLeft = std::min(request.bodyFileLength.value_or(size - offset), size - offset);
            // Measuring the size left the position at the end of the file, so it is moved to the
            // first byte to send.
            std::fseek(ex.bodyFile.get(), static_cast<long>(offset), SEEK_SET);
            // Announced to the server as the body's length, so it must equal what readBody hands
            // out in total.
            ex.bodySize = request.bodyPrefix.size() + ex.bodyLeft + request.bodySuffix.size();
        } else {
            ex.bodyLeft = request.body.size();
            ex.bodySize = ex.bodyLeft;
        }
        ex.sendsBody = true;
    }

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    ex.ftp = HttpClient::schemeOf(url) == "ftp";
    // Repeats inside libcurl the scheme limits that perform has already checked for this hop.
    const char* protocols = "https";
    if (ex.ftp)
        protocols = "ftp";
    else if (settings.allowPlainHttp || request.allowHttp)
        protocols = "http,https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects are left to perform, which must judge the scheme, origin, method and body before
    // each hop.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would not suit a process with many
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
    long connectTimeout = settings.connectTimeoutSeconds;
    long stallTime = settings.stallSeconds;
    // A request can only shorten the limits: with settings of 30 and 60 seconds, a value of 45
    // gives 30 and 45. Zero and negative values are ignored.
    if (request.idleTimeoutSeconds && *request.idleTimeoutSeconds > 0) {
        connectTimeout = std::min(connectTimeout, *request.idleTimeoutSeconds);
        stallTime = std::min(stallTime, *request.idleTimeoutSeconds);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    // Together with the next option this fails a transfer that stays below 1 byte per second for
    // stallTime seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallTime);
    // A deadline on the whole exchange would end a long but healthy file transfer, so those rely
    // on the stall limit alone. Where the deadline applies, each hop starts it afresh.
    const bool movesFile = !request.downloadFile.empty() || request.onBody || !request.bodyFile.empty();
    if (!movesFile && settings.answerDeadlineSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.answerDeadlineSeconds);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);

    CurlSlist headers;
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    // Another origin that a redirect led to gets none of the request's own
    // headers: they may carry secrets (a token, an API argument).
    if (sameOrigin) {
        for (const auto& line : request.headers) addHeader(line);
        if (request.bearerToken) addHeader("Authorization: Bearer " + *request.bearerToken);
    }
    // A header name with no value removes the one libcurl would add itself; without this, a larger
    // upload could pause waiting for the server's 100 answer.
    addHeader("Expect:");

    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(h, CURLOPT_READDATA, &ex);
        // For a POST without a body this is 0, so an empty body is sent.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.bodySize));
    } else {
        // This option changes only the verb; CURLOPT_UPLOAD below is what makes libcurl send a
        // body with it.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (withBody) {
            curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
            curl_easy_setopt(h, CURLOPT_READDATA, &ex);
            curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ex.bodySize));
        }
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    // Read even after a failure, so a transfer that broke off still reports the status it had
    // received.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ex.response.status);
    // Both conditions are needed: the read callback's abort gives the same code, and only the flag
    // shows that the caller cancelled.
    if (code == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) {
        ex.response.canceled = true;
        return std::move(ex.response);
    }
    if (code != CURLE_OK) {
        if (!ex.localFailure) ex.response.error = curl_easy_strerror(code);
        return std::move(ex.response);
    }
    if (isRedirect(ex.response.status)) {
        char* target = nullptr;
        // The target string belongs to the handle, so it is copied out before the handle goes.
        // With no target, location stays empty and perform returns the redirect answer as it is.
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) *location = target;
        return std::move(ex.response);
    }
    const bool success = ex.response.status >= 200 && ex.response.status < 300;
    if (success && !ex.decided) {
        // An empty body: its head still goes to onHead.
        ex.decided = true;
        if (!handHead(ex)) return std::move(ex.response);
    }
    if (ex.ftp && success) {
        const int64_t announced = announcedLength(h);
        // If 5000 bytes were announced and 4200 came, the read fails. Without an announced size
        // there is nothing to compare with, and the check is skipped.
        if (announced >= 0 && ex.received < static_cast<uint64_t>(announced)) {
            ex.response.error = "the data ended before the size the server announced";
        }
    }
    if (success && !request.onBody && !request.downloadFile.empty() && !ex.downloadFile) {
        // An empty body still makes the (empty) file.
        ex.downloadFile = ContainerRoot::openStream(request.downloadFile, "wb");
        if (!ex.downloadFile) ex.response.error = "the download file could not be made";
    }
    // Closing writes out the last buffered bytes, so a full disk may show only here. The handle is
    // released first, so that its owner does not close the file again.
    if (ex.downloadFile && std::fclose(ex.downloadFile.release()) != 0) {
        ex.response.error = "the download file could not be written";
    }
    return std::move(ex.response);
}

}  // namespace

std::optional<std::string> HttpResponse::header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers) {
        // An exact comparison is enough because readHeader stored the names in lower case.
        if (name == lowerName) return value;
    }
    return std::nullopt;
}

struct HttpClient::SharedSettings : OwnedSetting<Settings> {};

HttpClient::Settings HttpClient::settings() { return InstanceOwner::shared<SharedSettings>()->get(); }

void HttpClient::setSettings(Settings settings) { InstanceOwner::shared<SharedSettings>()->set(std::move(settings)); }

std::string HttpClient::originOf(const std::string& url) {
    CurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    std::string host = urlPart(handle.get(), CURLUPART_HOST);
    // The default port is filled in so that an address naming port 443 and one naming none compare
    // as the same https origin.
    std::string port = urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty()) return {};
    return lower(scheme) + "://" + lower(host) + ":" + port;
}

std::string HttpClient::schemeOf(const std::string& url) {
    CurlUrl handle(curl_url());
    // Without further flags libcurl rejects an address that has no scheme or one it does not
    // support. The result is then empty, and perform refuses the request.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    return lower(urlPart(handle.get(), CURLUPART_SCHEME));
}

std::string HttpClient::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        // Each part is escaped on its own before the separators are added, so the pairs (a, 1) and
        // (b, 2) become a=1&b=2.
        out += TextUtils::percentEscapeUnreserved(name) + "=" + TextUtils::percentEscapeUnreserved(value);
    }
    return out;
}

HttpResponse HttpClient::perform(const HttpRequest& request, const HttpProgress& progress,
                                 const std::atomic<bool>* cancel) {
    // One copy serves all the hops, so a change of settings does not affect a request already
    // under way.
    const Settings current = settings();
    const std::string origin = originOf(request.url);
    std::string url = request.url;
    std::string method = request.method;
    bool withBody = method != "GET" && (!request.body.empty() || !request.bodyFile.empty());
    for (int hop = 0;; ++hop) {
        const std::string scheme = schemeOf(url);
        const bool allowed = scheme == "https" ||
                             (scheme == "http" && (current.allowPlainHttp || request.allowHttp)) ||
                             (scheme == "ftp" && hop == 0 && request.allowFtp && method == "GET");
        if (!allowed) {
            HttpResponse refused;
            if (request.allowHttp || request.allowFtp)
                refused.error = hop == 0 ? "the address's scheme is not fetched" : "a redirect to an address that is not http or https";
            else
                refused.error = hop == 0 ? "the address is not https" : "a redirect to an address that is not https";
            return refused;
        }
        std::string location;
        // Compared with the first address, not the previous hop, so a redirect that comes back to
        // it gets the headers again. An address that did not parse has an empty origin, which must
        // not match another empty one.
        const bool sameOrigin = !origin.empty() && originOf(url) == origin;
        HttpResponse response =
            performOnce(request, url, method, withBody, sameOrigin, current, progress, cancel, &location);
        if (!response.error.empty() || response.canceled || !isRedirect(response.status) || location.empty()) {
            return response;
        }
        if (!request.followRedirects) {
            response.redirectURL = location;
            return response;
        }
        // hop counts the redirects already followed: with a limit of 5, the sixth exchange may
        // still answer, but a redirect from it fails.
        if (hop >= current.maxRedirects) {
            response.error = "too many redirects";
            return response;
        }
        // As browsers do: 303 asks for a GET, and 301 and 302 turn a POST into one.
        if (response.status == 303 || (method == "POST" && response.status != 307 && response.status != 308)) {
            // The change lasts for the later hops too. A PUT answered with 301 is not changed and
            // keeps its body.
            method = "GET";
            withBody = false;
        }
        // Custom headers and the bearer token go to the request's own origin
        // only (decided per hop); a body that would go to another one is not sent.
        if (withBody && originOf(location) != origin) {
            response.error = "a redirect would send the request's body to another host";
            return response;
        }
        // The new address passes the scheme check at the top of the loop before it is contacted.
        url = location;
    }
}

}  // namespace platform
