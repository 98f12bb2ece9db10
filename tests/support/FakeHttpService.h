#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace quilltest {

// An in-process HTTP(S) server on a free loopback port for the web service
// clients' tests. TLS uses a certificate made at start (a self-signed CA for
// localhost and 127.0.0.1, given to clients as their CA file). Requests go to
// handlers by path; on cue the next request to a path is answered with an
// error status, stalled until released, delayed, or given a body cut short.
// A Range header is left to the handler: the answer goes out as it gives it.
class FakeHttpService {
public:
    struct Request {
        std::string method;
        // Decoded path, without the query.
        std::string path;
        // The request target as sent: path and query, escapes kept.
        std::string target;
        std::string body;
        // Header names in lower case.
        std::map<std::string, std::string> headers;
        // The query's fields.
        std::map<std::string, std::string> params;
        // The parts of a multipart form body, by field name.
        struct Part {
            std::string filename;
            std::string contentType;
            std::string content;
        };
        std::map<std::string, Part> parts;
        std::string header(const std::string& lowerName) const;
    };
    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;
        // Sent in chunks without a length, so the client cannot know the total.
        bool chunked = false;
    };
    using Handler = std::function<Response(const Request&)>;

    struct Cue {
        // An answer with this status and body in place of the handler's (0: the handler's).
        int status = 0;
        std::string body;
        // Wait before answering until releaseStalls() or stop().
        bool stall = false;
        // Real seconds to wait before answering.
        double delaySeconds = 0;
        // Announce the whole body but send only its first half, then close.
        bool dropBody = false;
        // Send the body one byte per this many real seconds, without a length.
        double trickleSeconds = 0;
    };

    explicit FakeHttpService(bool tls = true);
    ~FakeHttpService();
    FakeHttpService(const FakeHttpService&) = delete;
    FakeHttpService& operator=(const FakeHttpService&) = delete;

    bool start();
    void stop();
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "https://127.0.0.1:<port>" (http for a plain server).
    std::string baseURL() const;
    // The certificate clients trust (empty for a plain server).
    const std::string& caFile() const { return caFile_; }

    // The handler of a path (any method); unknown paths answer 404.
    void route(const std::string& path, Handler handler);
    // The handler of every path under the prefix that has no route of its
    // own (the longest prefix wins).
    void routePrefix(const std::string& prefix, Handler handler);
    // The next request to the path meets this cue (cues queue up per path).
    void cueNext(const std::string& path, Cue cue);
    // Lets every stalled request go on.
    void releaseStalls();
    // Requests waiting in a stall now.
    size_t stalledCount() const;

    // An answer with the status and JSON text.
    static Response jsonResponse(std::string body, int status = 200);
    // A web page with the HTML text.
    static Response htmlResponse(std::string body);
    // A redirect to the address.
    static Response redirectResponse(const std::string& location, int status = 302);
    // The fields of an application/x-www-form-urlencoded body, decoded.
    static std::map<std::string, std::string> formFields(const std::string& body);
    // A text with its percent-escapes decoded ("+" stays).
    static std::string percentDecode(const std::string& text);

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& path) const;

private:
    bool makeCertificate();

    const bool tls_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string folder_;
    std::string caFile_;
    std::string keyFile_;
    std::string error_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Handler> routes_;
    std::map<std::string, Handler> prefixRoutes_;
    std::map<std::string, std::vector<Cue>> cues_;
    std::deque<Request> requests_;
    size_t stalled_ = 0;
    uint64_t releaseGeneration_ = 0;
    bool stopping_ = false;
};

}  // namespace quilltest
