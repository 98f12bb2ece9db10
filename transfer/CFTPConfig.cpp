#include "transfer/CFTPConfig.h"

#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/TaskErrorCode.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Connect and reply time-outs of every FTP session (seconds).
constexpr long kConnectTimeout = 10;
constexpr long kResponseTimeout = 15;
// A backstop for data connections that go silent where no other rule acts
// (the probe's listing): below one byte a second for this long ends a perform.
constexpr long kLowSpeedTime = 60;

// Copies at most kReplyFieldSize - 1 bytes of the callback's data (which is
// not NUL-terminated) and terminates the copy.
size_t boundedCopy(char* out, const char* data, size_t size) {
    const size_t n = size < CFTPConfig::kReplyFieldSize - 1 ? size : CFTPConfig::kReplyFieldSize - 1;
    if (n) std::memcpy(out, data, n);
    out[n] = '\0';
    return n;
}

// The quit request and the sockets of every live plain FTP connection, so
// that a quit can shut them down: a command waiting for its reply, or the
// QUIT sent as a handle closes, would otherwise wait for the full reply
// time-out on a silent server. The sockets are guarded by the mutex, under
// which libcurl also closes them, so a descriptor is never shut down after
// its number was reused. Process-wide: libcurl calls back on the workers'
// threads, and a quit reaches a worker that outlives its owner too.
struct LiveSockets {
    std::atomic<bool> quit{false};
    std::mutex mutex;
    std::set<curl_socket_t> sockets;
};
LiveSockets gLiveSockets;

curl_socket_t openSocketCallback(void* userp, curlsocktype purpose, struct curl_sockaddr* address) {
    (void)purpose;
    std::lock_guard<std::mutex> lock(gLiveSockets.mutex);
    if (gLiveSockets.quit.load()) return CURL_SOCKET_BAD;
    const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
    if (fd != CURL_SOCKET_BAD) gLiveSockets.sockets.insert(fd);
    if (userp) *static_cast<curl_socket_t*>(userp) = fd;
    return fd;
}

int closeSocketCallback(void* userp, curl_socket_t socket) {
    std::lock_guard<std::mutex> lock(gLiveSockets.mutex);
    gLiveSockets.sockets.erase(socket);
    auto* newest = static_cast<curl_socket_t*>(userp);
    if (newest && *newest == socket) *newest = CURL_SOCKET_BAD;
    return ::close(socket);
}

}  // namespace

void CFTPConfig::requestQuit() {
    std::lock_guard<std::mutex> lock(gLiveSockets.mutex);
    gLiveSockets.quit.store(true);
    // shutdown, not close: the descriptors stay libcurl's until it closes them.
    for (curl_socket_t fd : gLiveSockets.sockets) ::shutdown(fd, SHUT_RDWR);
}

bool CFTPConfig::quitRequested() { return gLiveSockets.quit.load(); }

void CFTPConfig::resetNewestConnection() {
    std::lock_guard<std::mutex> lock(gLiveSockets.mutex);
    resetConnection(newestSocket_);
}

void CFTPConfig::resetConnection(curl_socket_t fd) {
    if (fd == CURL_SOCKET_BAD) return;
    // Dissolving the association sends a reset, not an orderly end; the
    // descriptor stays libcurl's until it closes it.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(fd, &unspecified, sizeof unspecified);
}

void CFTPConfig::clearQuitRequest() { gLiveSockets.quit.store(false); }

CFTPConfig::CFTPConfig() { ensureCurlGlobalInit(); }

CFTPConfig::~CFTPConfig() { closeHandle(); }

void CFTPConfig::ensureCurlGlobalInit() {
    // Process-wide: the library's own global start-up, once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void CFTPConfig::didRecvHostIPAddress(const std::string& address) {
    hostIPAddress_ = address;
    if (auto t = task()) {
        if (auto thread = t->taskThread()) thread->start();
    }
}

void CFTPConfig::didResolvHostFailed() { hostIPAddress_.reset(); }

int CFTPConfig::openHandle() {
    closeHandle();
    curlHandle_.reset(curl_easy_init());
    if (!curlHandle_) return -1;
    // Worker threads must never get signals from libcurl's resolver.
    curl_easy_setopt(curlHandle_.get(), CURLOPT_NOSIGNAL, 1L);
    return 0;
}

void CFTPConfig::closeHandle() {
    if (!curlHandle_) return;
    // The server's session ends after its answer to QUIT, once its process
    // has gone; a server that takes one session per address refuses the
    // next log-in until then. Where the next session to the same server
    // must not overlap this one (the next chain of a request), a second
    // descriptor of the control connection keeps it open past libcurl's
    // close, which sends QUIT and waits for the answer; then the connection
    // is ended from this side too and watched until the server has closed
    // it, for a bounded while. Nothing else waits for that close: a server
    // that keeps the connection open after QUIT would hold every listing
    // and upload for the whole while.
    const auto t = task();
    const bool awaitServerClose = t && t->chainRequest().has_value() && !quitRequested();
    curl_socket_t control = CURL_SOCKET_BAD;
    if (!awaitServerClose || curl_easy_getinfo(curlHandle_.get(), CURLINFO_ACTIVESOCKET, &control) != CURLE_OK)
        control = CURL_SOCKET_BAD;
    const int watched = control != CURL_SOCKET_BAD ? ::fcntl(control, F_DUPFD_CLOEXEC, 0) : -1;
    curlHandle_.reset();
    if (watched < 0) return;
    ::shutdown(watched, SHUT_WR);
    waitForClose(watched);
    ::close(watched);
}

void CFTPConfig::waitForClose(int fd) {
    char discarded[4096];
    for (int waited = 0; waited < kCloseWaitMs && !quitRequested(); waited += kCloseWaitSliceMs) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kCloseWaitSliceMs);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        // What still comes (a secured session's closing record) is dropped.
        const ssize_t n = ::recv(fd, discarded, sizeof discarded, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

bool CFTPConfig::setupURL() {
    if (!curlHandle_) return false;
    if (!hostIPAddress_ || hostIPAddress_->empty()) {
        setTaskErrorCode(TaskErrorCode::kNameLookup);
        return false;
    }
    const std::string url = urlPrefix();
    return curl_easy_setopt(curlHandle_.get(), CURLOPT_URL, url.c_str()) == CURLE_OK;
}

bool CFTPConfig::setupURLWithPath(const std::string& path) {
    if (!curlHandle_) return false;
    if (!hostIPAddress_ || hostIPAddress_->empty()) {
        setTaskErrorCode(TaskErrorCode::kNameLookup);
        return false;
    }
    const std::string url = urlPrefix() + path;
    return curl_easy_setopt(curlHandle_.get(), CURLOPT_URL, url.c_str()) == CURLE_OK;
}

std::string CFTPConfig::urlPrefix() const { return "ftp://" + hostIPAddress_.value_or(""); }

void CFTPConfig::setupAuthentication() {
    if (!curlHandle_) return;
    auto t = task();
    std::shared_ptr<CFTPHost> host = t ? t->hostObject() : nullptr;
    if (!host) return;
    const auto user = host->userName();
    if (user && !user->empty()) {
        curl_easy_setopt(curlHandle_.get(), CURLOPT_USERNAME, user->c_str());
        const auto password = host->userPassword();
        if (password && !password->empty()) curl_easy_setopt(curlHandle_.get(), CURLOPT_PASSWORD, password->c_str());
    }
    curl_easy_setopt(curlHandle_.get(), CURLOPT_PORT, static_cast<long>(host->hostPort()));
}

void CFTPConfig::setupOpt(char* errorBuffer) {
    if (!curlHandle_) return;
    curl_easy_setopt(curlHandle_.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_FTP_RESPONSE_TIMEOUT, kResponseTimeout);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_LOW_SPEED_TIME, kLowSpeedTime);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_WRITEFUNCTION, &CFTPConfig::ftpDiscardWriteCallback);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_XFERINFOFUNCTION, &CFTPConfig::ftpQuitProgressCallback);
    // A secured session puts its own socket callbacks in place of these.
    curl_easy_setopt(curlHandle_.get(), CURLOPT_OPENSOCKETFUNCTION, &openSocketCallback);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_OPENSOCKETDATA, &newestSocket_);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_CLOSESOCKETFUNCTION, &closeSocketCallback);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_CLOSESOCKETDATA, &newestSocket_);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_ERRORBUFFER, errorBuffer ? errorBuffer : errorBuffer_);
    // Verbose mode would otherwise print the exchange, the log-in included.
    curl_easy_setopt(curlHandle_.get(), CURLOPT_DEBUGFUNCTION, &CFTPConfig::ftpDebugCallback);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_DEBUGDATA, this);
}

uint64_t CFTPConfig::errorCodeForCurlResult(long result) {
    switch (result) {
    case CURLE_OK:
        return TaskErrorCode::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return TaskErrorCode::kUnreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return TaskErrorCode::kTimeout;
    case CURLE_LOGIN_DENIED:
        return TaskErrorCode::kLogin;
    default:
        return TaskErrorCode::kOther;
    }
}

void CFTPConfig::setCurlErrorCode(CURLcode result) { setTaskErrorCode(errorCodeForCurlResult(result)); }

void CFTPConfig::setTaskErrorCode(uint64_t code) {
    if (auto t = task()) t->setErrorCode(code);
}

std::vector<std::string> CFTPConfig::folderCommands(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    if (path[0] != '~') {
        out.push_back("CWD " + path);
        return out;
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) out.push_back("CWD " + path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool CFTPConfig::isSafeCommandArgument(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string CFTPConfig::escapedURLPath(const std::string& name) {
    return "/" + platform::TextUtils::percentEscapeUnreserved(name);
}

CURLcode CFTPConfig::performWithCommands(const std::vector<std::string>& commands, bool postQuote) {
    if (!curlHandle_) return CURLE_FAILED_INIT;
    platform::CurlSlist list;
    for (const auto& c : commands) {
        if (!isSafeCommandArgument(c)) return CURLE_BAD_FUNCTION_ARGUMENT;
        struct curl_slist* grown = curl_slist_append(list.get(), c.c_str());
        if (!grown) return CURLE_OUT_OF_MEMORY;
        // The list grows at its end: its head stays the same.
        if (!list) list.reset(grown);
    }
    curl_easy_setopt(curlHandle_.get(), CURLOPT_QUOTE, postQuote ? nullptr : list.get());
    curl_easy_setopt(curlHandle_.get(), CURLOPT_POSTQUOTE, postQuote ? list.get() : nullptr);
    const CURLcode result = curl_easy_perform(curlHandle_.get());
    curl_easy_setopt(curlHandle_.get(), CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_POSTQUOTE, nullptr);
    return result;
}

CURLcode CFTPConfig::performProbeCommands(const std::vector<std::string>& commands, bool postQuote) {
    if (!curlHandle_) return CURLE_FAILED_INIT;
    curl_easy_setopt(curlHandle_.get(), CURLOPT_NOBODY, 1L);
    CURLcode result = CURLE_OK;
    // A server that takes so many sessions from one address refuses the
    // log-in (421) while a session that has just ended still counts there:
    // a session right after the last one (the next chain of a request) is
    // tried again a few times, a moment later each time.
    for (int retry = 0;; ++retry) {
        serviceRefused_ = false;
        refusedReply_.clear();
        result = performWithCommands(commands, postQuote);
        if (result == CURLE_OK || !serviceRefused_ || retry == kRefusedRetries || !waitBeforeRetry(retry)) break;
    }
    curl_easy_setopt(curlHandle_.get(), CURLOPT_NOBODY, 0L);
    return result;
}

bool CFTPConfig::waitBeforeRetry(int retry) const {
    const int waitMs = kRefusedRetryMs << retry;
    for (int waited = 0; waited < waitMs; waited += kCloseWaitSliceMs) {
        auto t = task();
        if (quitRequested() || (t && t->checkTaskStatu(CTaskObject::kStatuCancelRequested))) return false;
        ::poll(nullptr, 0, kCloseWaitSliceMs);
    }
    return true;
}

CFTPConfig::Probe CFTPConfig::runProbe(const std::vector<std::string>& commands, bool postQuote) {
    const CURLcode result = performProbeCommands(commands, postQuote);
    if (result == CURLE_OK) return Probe::succeeded;
    // A server without FEAT is still used. A refused log-in is final: going
    // on would only log in once more (each refusal may cost seconds of the
    // server's delay) to be refused again with the same code.
    if (!isSupportFeat_ && result != CURLE_LOGIN_DENIED) return Probe::failedGoOn;
    setCurlErrorCode(result);
    return Probe::failed;
}

int CFTPConfig::performCommandSession(const std::vector<std::string>& commands) {
    auto exchange = [&] {
        if (!openSession()) return -1;
        const Probe probe = runProbe({"SYST", "FEAT"}, true);
        if (probe == Probe::failed) return -1;
        isSendOpt_ = true;
        std::vector<std::string> all;
        if (probe == Probe::succeeded && isSupportUTF8_) all.push_back(kUTF8OptionCommand);
        all.insert(all.end(), commands.begin(), commands.end());
        const CURLcode result = performWithCommands(all, true);
        if (result != CURLE_OK) {
            setCurlErrorCode(result);
            return -1;
        }
        return 0;
    };
    const int answer = exchange();
    closeHandle();
    return answer;
}

bool CFTPConfig::openSession() {
    if (openHandle() != 0) return false;
    if (!setupURL()) {
        closeHandle();
        return false;
    }
    setupAuthentication();
    setupOpt(errorBuffer_);
    return true;
}

int CFTPConfig::ftpDebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* userp) {
    (void)handle;
    auto* self = static_cast<CFTPConfig*>(userp);
    if (self && data) self->readDebugInfo(type, data, size);
    return 0;
}

size_t CFTPConfig::ftpDiscardWriteCallback(char* data, size_t size, size_t count, void* userp) {
    (void)data;
    (void)userp;
    return size * count;
}

int CFTPConfig::ftpQuitProgressCallback(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                        curl_off_t ulnow) {
    (void)userp;
    (void)dltotal;
    (void)dlnow;
    (void)ultotal;
    (void)ulnow;
    return quitRequested() ? 1 : 0;
}

void CFTPConfig::readDebugInfo(curl_infotype type, const char* data, size_t size) {
    if (type == CURLINFO_DATA_IN) {
        readDataIn(data, size);
        return;
    }
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return;

    char line[kReplyFieldSize];
    boundedCopy(line, data, size);
    if (type == CURLINFO_HEADER_OUT) {
        char word[kReplyFieldSize] = {};
        if (std::sscanf(line, "%4095[^ |\r\n]", word) == 1) readCommandLine(word, line);
        // The line may have been the password: leave no copy behind.
        volatile char* wipe = line;
        for (size_t i = 0; i < sizeof line; ++i) wipe[i] = 0;
        return;
    }
    char code[4] = {};
    char text[kReplyFieldSize] = {};
    const int read = std::sscanf(line, "%3[0-9^ ] %4095[^\r\n]", code, text);
    if (read < 1) return;
    readReplyLine(code, text, line);
}

void CFTPConfig::readCommandLine(const char* word, const char* line) {
    (void)line;
    if (std::strcmp(word, "FEAT") == 0) isFeat_ = true;
    else if (std::strcmp(word, "SYST") == 0) isSyst_ = true;
}

void CFTPConfig::readReplyLine(const std::string& code, const char* text, const char* line) {
    (void)line;
    if (code == "421") {
        serviceRefused_ = true;
        // The server's words go to the screen: printable characters only.
        refusedReply_ = code;
        refusedReply_ += ' ';
        for (const char* c = text; *c && refusedReply_.size() < kRefusedReplyLength; ++c)
            refusedReply_ += (*c >= 0x20 && *c < 0x7f) ? *c : '?';
    }
    if (isFeat_) {
        if (code == "500") {
            isSupportFeat_ = false;
            isSupportUTF8_ = false;
            if (watchSizeFeature_) isSupportSize_ = false;
        } else {
            isSupportFeat_ = true;
            if (std::strcmp(text, "UTF8") == 0) isSupportUTF8_ = true;
            if (watchSizeFeature_ && std::strcmp(text, "SIZE") == 0) isSupportSize_ = true;
            if (code == "211") {
                if (!isFeatDetail_) {
                    isFeatDetail_ = true;
                } else {
                    isFeat_ = false;
                    isFeatDetail_ = false;
                }
            }
        }
    }
    if (isSyst_) {
        if (code == "215") strSystemType_ = text;
        isSyst_ = false;
    }
}
