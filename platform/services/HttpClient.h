#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpResponse;

// One HTTP(S) request. The body is `body`, or the bytes of `bodyFile` from
// `bodyFileOffset` (`bodyFileLength` bytes, or to the end), streamed.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Further header lines ("Name: value"); never logged.
    std::vector<std::string> headers;
    // Sent as "Authorization: Bearer ..." to the request's own origin only,
    // never to a host a redirect leads to.
    std::optional<std::string> bearerToken;
    std::string body;
    std::string bodyFile;
    uint64_t bodyFileOffset = 0;
    std::optional<uint64_t> bodyFileLength;
    // Sent before and after the file's bytes (a multipart body streamed from
    // a file); only with bodyFile.
    std::string bodyPrefix;
    std::string bodySuffix;
    // The body file must lie inside the application's container: it is
    // judged as it is opened, so a link put in its place at any moment
    // before cannot lead out. One that does is not sent (bodyFileLeadsOutside).
    bool bodyFileInContainer = false;
    // A successful (2xx) body goes to this file (made or truncated); any
    // other answer's body is kept in the response.
    std::string downloadFile;
    // When false a redirect answer is returned as it is, its target in
    // HttpResponse::redirectURL (a web view asks before each hop).
    bool followRedirects = true;
    // In place of downloadFile: the head of a successful answer (status and
    // headers) with the length it announced (-1 when none) goes to onHead
    // once, before any byte of its body, then each piece of the body to
    // onBody, on the calling thread. Either answering false stops the
    // transfer with `error` set.
    std::function<bool(const HttpResponse& head, int64_t length)> onHead;
    std::function<bool(const char* data, size_t size)> onBody;
    // Schemes besides https that this request and the redirects it meets may
    // use: plain http for web addresses a user gave; ftp for reading one
    // ftp:// file (the request's own address only, never a redirect's). No
    // other scheme is ever fetched.
    bool allowHttp = false;
    bool allowFtp = false;
    // When set and shorter than the settings' time-outs: the seconds a
    // connection may take to be made, and a transfer may move no byte,
    // before the request fails.
    std::optional<long> idleTimeoutSeconds;
};

struct HttpResponse {
    // 0 when no answer arrived.
    long status = 0;
    // The body (not written to downloadFile); at most 1 MiB of an error body.
    std::string body;
    // Response header fields, names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    // The transfer was stopped by cancellation.
    bool canceled = false;
    // Why no usable answer arrived (transport failure, refused redirect,
    // local file trouble); empty otherwise. Holds no header or token.
    std::string error;
    // The absolute target of a redirect that was not followed.
    std::string redirectURL;
    // The request's body file lay outside the container; nothing was sent.
    bool bodyFileLeadsOutside = false;

    bool ok() const { return !canceled && error.empty() && status >= 200 && status < 300; }
    // The first value of a header field (name in lower case).
    std::optional<std::string> header(const std::string& lowerName) const;
};

// Bytes moved so far and the expected total (0 when unknown). For a request
// with a body, the bytes sent; otherwise the bytes received.
using HttpProgress = std::function<void(uint64_t done, uint64_t total)>;

// URL loading over libcurl, run synchronously on the calling (worker) thread.
// TLS peers are always verified. Redirects are followed here, at most
// maxRedirects, to https only (http too when allowPlainHttp, a mode for tests
// on loopback, or when the request allows http); the bearer token and the
// other header lines go only to the origin the request named. A 303, and a
// 301 or 302 answering a POST, turn the request into a GET without a body; a
// redirect that would send a body to another origin is refused. An ftp:// read (request.allowFtp) answers
// with the server's last reply code as status (226 when complete) and fails
// when the data ends before the size the server announced.
class HttpClient {
public:
    struct Settings {
        // A CA bundle used in place of the system's (tests pass their own CA).
        std::string caFile;
        bool allowPlainHttp = false;
        int maxRedirects = 5;
        long connectTimeoutSeconds = 30;
        // A transfer moving no byte for this long fails.
        long stallSeconds = 60;
        // An exchange whose answer is kept in memory (an API answer, a token)
        // fails when it is not over after this long, however slowly its bytes
        // still come; one that moves a file's body has no such deadline.
        long answerDeadlineSeconds = 300;
    };
    // The settings of the current owner.
    struct SharedSettings;
    static Settings settings();
    static void setSettings(Settings settings);

    // Runs the request. `cancel` (may be null) is polled while the transfer
    // runs; once it is true the transfer stops and the answer is canceled.
    static HttpResponse perform(const HttpRequest& request, const HttpProgress& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

    // "scheme://host:port" of an absolute URL, lower case with the default
    // port filled in; empty when the URL does not parse.
    static std::string originOf(const std::string& url);
    // The scheme of an absolute URL in lower case; empty when it does not parse.
    static std::string schemeOf(const std::string& url);
    // application/x-www-form-urlencoded body of the pairs.
    static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
};

}  // namespace platform
