#include <httplib.h>

#include "FakeHttpService.h"
#include "ServerProcess.h"
#include "TestContainer.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace quilltest {

// Header names are lower-cased on arrival, so the name must be passed in lower case. An absent
// header gives "".
std::string FakeHttpService::Request::header(const std::string& lowerName) const {
    auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

FakeHttpService::FakeHttpService(bool tls) : tls_(tls) {}

// The server stops before its certificate folder goes. The folder name is empty when no
// certificate was made, and then there is nothing to remove.
FakeHttpService::~FakeHttpService() {
    stop();
    if (!folder_.empty()) removeTree(folder_);
}

bool FakeHttpService::makeCertificate() {
    folder_ = makeTempFolder("quill-https");
    caFile_ = folder_ + "/ca.pem";
    keyFile_ = folder_ + "/key.pem";
    std::string out;
    if (!ServerProcess::runTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30", "-subj",
                                 "/CN=localhost/O=Quillmere test web service", "-addext",
                                 "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                                 "basicConstraints=critical,CA:TRUE", "-keyout", keyFile_, "-out", caFile_},
                                &out)) {
        error_ = "openssl could not make the certificate: " + out;
        return false;
    }
    return true;
}

bool FakeHttpService::start() {
    if (server_) return true;
    if (tls_) {
        if (!makeCertificate()) return false;
        server_ = std::make_unique<httplib::SSLServer>(caFile_.c_str(), keyFile_.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) {
        error_ = "the test web server could not be made";
        return false;
    }
    // Runs on the web server's worker threads, possibly for several requests at once.
    auto dispatch = [this](const httplib::Request& in, httplib::Response& out) {
        Request arrived;
        arrived.method = in.method;
        arrived.path = in.path;
        arrived.target = in.target;
        // The body is taken, not copied (uploads send hundreds of MB): the
        // web server library does not read it after the handler.
        arrived.body = std::move(const_cast<httplib::Request&>(in).body);
        for (const auto& [name, value] : in.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // Names differing only in case share one entry, and the last value assigned stays.
            arrived.headers[lower] = value;
        }
        for (const auto& [name, value] : in.params) arrived.params[name] = value;
        for (const auto& [name, file] : in.files) arrived.parts[name] = {file.filename, file.content_type, file.content};
        Cue cue;
        bool cued = false;
        Handler handler;
        const Request* kept = nullptr;
        {
            std::unique_lock lock(mutex_);
            // The handler reads the request where it is kept: a deque's
            // elements stay in place as others are added.
            kept = &requests_.emplace_back(std::move(arrived));
            // Cues match the exact path and are used up in order, one per request: with two
            // queued, the third request is answered normally.
            auto queued = cues_.find(kept->path);
            if (queued != cues_.end() && !queued->second.empty()) {
                cue = queued->second.front();
                queued->second.erase(queued->second.begin());
                cued = true;
            }
            if (cued && cue.stall) {
                ++stalled_;
                // The generation is read under the lock, so a release frees only the stalls
                // already waiting; a later one holds until the next release. The wait gives up the
                // mutex, so other requests go on meanwhile.
                const uint64_t generation = releaseGeneration_;
                released_.wait(lock, [&] { return stopping_ || releaseGeneration_ != generation; });
                --stalled_;
            }
            // Looked up after the stall, so a route set while the request was held is the one
            // used.
            auto found = routes_.find(kept->path);
            if (found != routes_.end()) {
                handler = found->second;
            } else {
                // An exact route wins; otherwise the longest prefix does. With "/a/" and "/a/b/"
                // registered, "/a/b/c" goes to the second.
                size_t longest = 0;
                for (const auto& [prefix, candidate] : prefixRoutes_) {
                    if (kept->path.rfind(prefix, 0) == 0 && prefix.size() >= longest) {
                        longest = prefix.size();
                        handler = candidate;
                    }
                }
            }
        }
        const Request& request = *kept;
        // Sleeps without the mutex, so a delayed request doesn't hold up the others.
        if (cued && cue.delaySeconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(cue.delaySeconds));
        }
        // A Range request is the route's to answer (or to ignore): the web
        // server library would otherwise cut every body to the range itself.
        const_cast<httplib::Request&>(in).ranges.clear();
        Response response;
        // A cue with a status replaces the handler, which is then not run. With status 0 the usual
        // answer is made, and the cue only changes its timing or delivery.
        if (cued && cue.status != 0) {
            response.status = cue.status;
            response.body = cue.body;
        } else if (handler) {
            response = handler(request);
        } else {
            response.status = 404;
            response.body = R"({"error_summary": "not_found/"})";
        }
        out.status = response.status;
        for (const auto& [name, value] : response.headers) out.set_header(name, value);
        if (cued && cue.dropBody) {
            // Shared ownership keeps the body alive, because the provider runs after dispatch has
            // returned.
            auto body = std::make_shared<std::string>(std::move(response.body));
            // Announces the full length but sends half, then returns false to break off the
            // connection: of a 100-byte body, 50 bytes arrive.
            out.set_content_provider(body->size(), response.contentType,
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body->data(), body->size() / 2);
                                         return false;
                                     });
            return;
        }
        if (cued && cue.trickleSeconds > 0) {
            auto body = std::make_shared<std::string>(std::move(response.body));
            const double pause = cue.trickleSeconds;
            // Sends one byte per pause, so 10 bytes at 0.2 seconds take about 2 seconds. The sleep
            // comes before the lock, and once stopping_ is set the false result ends the transfer.
            out.set_chunked_content_provider(response.contentType, [this, body, pause](size_t offset,
                                                                                       httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::duration<double>(pause));
                std::lock_guard lock(mutex_);
                return !stopping_ && sink.write(body->data() + offset, 1);
            });
            return;
        }
        if (response.chunked) {
            auto body = std::make_shared<std::string>(std::move(response.body));
            out.set_chunked_content_provider(response.contentType, [body](size_t offset, httplib::DataSink& sink) {
                if (offset < body->size()) {
                    // At most 16384 bytes per call, with offset counting what was sent: 40000
                    // bytes go out as 16384, 16384 and 7232.
                    sink.write(body->data() + offset, std::min<size_t>(body->size() - offset, 16384));
                } else {
                    sink.done();
                }
                return true;
            });
            return;
        }
        // The type set as set_content sets it, the body moved in after.
        out.set_content(std::string(), response.contentType);
        out.body = std::move(response.body);
    };
    // The pattern matches every path, which leaves the choice of handler to dispatch and its own
    // route tables.
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    server_->Put(".*", dispatch);
    server_->Patch(".*", dispatch);
    server_->Delete(".*", dispatch);
    server_->Patch(".*", dispatch);
    // Binding comes before the listening thread starts, so the port is already known when start()
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        error_ = "the test web server found no free port";
        return false;
    }
    // The thread uses a plain pointer to the server, which holds because stop() joins it before
    // resetting server_.
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // Waits up to 500 times 10 ms, about 5 seconds, for the server to run.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!server_->is_running()) {
        error_ = "the test web server did not start";
        return false;
    }
    return true;
}

void FakeHttpService::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a stalled request can't miss it between testing its
        // condition and going to sleep. Without this wake-up, the join below would wait for a
        // request that never ends.
        stopping_ = true;
    }
    released_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

std::string FakeHttpService::baseURL() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpService::route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void FakeHttpService::routePrefix(const std::string& prefix, Handler handler) {
    std::lock_guard lock(mutex_);
    prefixRoutes_[prefix] = std::move(handler);
}

void FakeHttpService::cueNext(const std::string& path, Cue cue) {
    std::lock_guard lock(mutex_);
    cues_[path].push_back(std::move(cue));
}

void FakeHttpService::releaseStalls() {
    {
        std::lock_guard lock(mutex_);
        // Changing the number is what lets waiting requests go; the notification alone would leave
        // their condition false.
        ++releaseGeneration_;
    }
    released_.notify_all();
}

// Counts the requests held at this moment, so a test can wait until one has really stalled before
// it acts.
size_t FakeHttpService::stalledCount() const {
    std::lock_guard lock(mutex_);
    return stalled_;
}

FakeHttpService::Response FakeHttpService::jsonResponse(std::string body, int status) {
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

FakeHttpService::Response FakeHttpService::htmlResponse(std::string body) {
    Response response;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(body);
    return response;
}

FakeHttpService::Response FakeHttpService::redirectResponse(const std::string& location, int status) {
    Response response;
    response.status = status;
    response.headers.emplace_back("Location", location);
    return response;
}

// Items without "=" are skipped, a repeated name keeps its last value, and names are not decoded.
std::map<std::string, std::string> FakeHttpService::formFields(const std::string& body) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string item = body.substr(start, end - start);
        const auto equals = item.find('=');
        if (equals != std::string::npos) {
            std::string value = item.substr(equals + 1);
            // Plus signs become spaces before decoding, so an encoded plus survives: "1+2%2B3"
            // gives "1 2+3".
            std::replace(value.begin(), value.end(), '+', ' ');
            out[item.substr(0, equals)] = httplib::detail::decode_url(value, false);
        }
        start = end + 1;
    }
    return out;
}

// Unlike formFields(), leaves a plus sign as it is.
std::string FakeHttpService::percentDecode(const std::string& text) { return httplib::detail::decode_url(text, false); }

// Returns copies, bodies included, so the result stays valid while the server records more.
std::vector<FakeHttpService::Request> FakeHttpService::requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::vector<FakeHttpService::Request> FakeHttpService::requestsTo(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const auto& request : requests_) {
        if (request.path == path) out.push_back(request);
    }
    return out;
}

}  // namespace quilltest
