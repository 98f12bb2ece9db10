#include "transfer/CSFTPConfig.h"

#include "platform/services/NotificationCenter.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSFTPWrapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

std::mutex& timeoutsMutex() {
    static std::mutex mutex;
    return mutex;
}

CSFTPConfig::Timeouts& timeoutValues() {
    static CSFTPConfig::Timeouts values;
    return values;
}

// Sends without raising SIGPIPE when the server has gone: the library's own
// send would let a write to a closed connection end the process, and we do
// not want to change the signal disposition of the whole process for it.
// Answers as the library expects: the byte count, or minus errno.
LIBSSH2_SEND_FUNC(sendWithoutSignal) {
    (void)abstract;
    const ssize_t rc = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
    if (rc < 0) return -errno;
    return rc;
}

// Keyboard-interactive answers from the credentials the connector keeps for
// the asking thread. Runs inside a library call made under the lock.
LIBSSH2_USERAUTH_KBDINT_RESPONSE_FUNC(answerPrompts) {
    (void)name;
    (void)name_len;
    (void)instruction;
    (void)instruction_len;
    auto* self = abstract ? static_cast<CSFTPConfig*>(*abstract) : nullptr;
    std::shared_ptr<CSFTPHost> host;
    if (self) {
        if (auto wrapper = self->sftpWrapper()) host = wrapper->cachedAuth(CSFTPConfig::currentThreadKey());
    }
    for (int i = 0; i < num_prompts; ++i) {
        std::string answer;
        const std::string prompt(prompts[i].text ? prompts[i].text : "", prompts[i].text ? prompts[i].length : 0);
        if (host) {
            if (prompt.find("Password:") != std::string::npos) {
                answer = host->userPassword().value_or("");
            } else if (prompt.find("Name:") != std::string::npos) {
                answer = host->userName().value_or("");
            }
        }
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
        // The library frees the answer with its default allocator.
        char* copy = static_cast<char*>(std::malloc(answer.size() + 1));
        if (!copy) {
            responses[i].text = nullptr;
            responses[i].length = 0;
            continue;
        }
        std::memcpy(copy, answer.data(), answer.size());
        copy[answer.size()] = '\0';
        responses[i].text = copy;
        responses[i].length = static_cast<unsigned int>(answer.size());
    }
}

// The known-hosts file: one line per server, "<address> <port> <hash text>".
// The address is written with blanks, control bytes and "%" escaped so that a
// line can never be split or forged by the text of an address.
std::string escapeAddress(const std::string& address) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool readWholeFile(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace

// ---- settings ---------------------------------------------------------------

CSFTPConfig::Timeouts CSFTPConfig::timeouts() {
    std::lock_guard lock(timeoutsMutex());
    return timeoutValues();
}

void CSFTPConfig::setTimeouts(Timeouts timeouts) {
    std::lock_guard lock(timeoutsMutex());
    timeoutValues() = timeouts;
}

// ---- life -------------------------------------------------------------------

CSFTPConfig::CSFTPConfig() { CSFTPWrapper::initLibrary(); }

CSFTPConfig::~CSFTPConfig() {
    closeSession();
    platform::NotificationCenter::defaultCenter().removeObserver(this, kExitNotificationName);
}

void CSFTPConfig::observeExitNotification() {
    std::weak_ptr<CSFTPConfig> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(weak, kExitNotificationName,
                                                              [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->closeSession();
                                                              });
}

// ---- accessors --------------------------------------------------------------

std::shared_ptr<CSFTPTask> CSFTPConfig::sftpTask() const {
    std::lock_guard lock(fieldsMutex_);
    return sftpTask_.lock();
}

void CSFTPConfig::setSftpTask(std::weak_ptr<CSFTPTask> v) {
    std::lock_guard lock(fieldsMutex_);
    sftpTask_ = std::move(v);
}

std::shared_ptr<CSFTPWrapper> CSFTPConfig::sftpWrapper() const {
    std::lock_guard lock(fieldsMutex_);
    return sftpWrapper_.lock();
}

void CSFTPConfig::setSftpWrapper(std::weak_ptr<CSFTPWrapper> v) {
    std::lock_guard lock(fieldsMutex_);
    sftpWrapper_ = std::move(v);
}

std::weak_ptr<CSFTPWrapperDelegate> CSFTPConfig::delegate() const {
    std::lock_guard lock(fieldsMutex_);
    return delegate_;
}

void CSFTPConfig::setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v) {
    std::lock_guard lock(fieldsMutex_);
    delegate_ = std::move(v);
}

std::optional<std::string> CSFTPConfig::hostIPAddress() const {
    std::lock_guard lock(fieldsMutex_);
    return hostIPAddress_;
}

void CSFTPConfig::setHostIPAddress(std::optional<std::string> v) {
    std::lock_guard lock(fieldsMutex_);
    hostIPAddress_ = std::move(v);
}

_LIBSSH2_SESSION* CSFTPConfig::sshSession() const {
    auto lock = lockLibrary();
    return sshSession_;
}

_LIBSSH2_SFTP* CSFTPConfig::sftpSession() const {
    auto lock = lockLibrary();
    return sftpSession_;
}

_LIBSSH2_SFTP_HANDLE* CSFTPConfig::sftpHandle() const {
    auto lock = lockLibrary();
    return sftpHandle_;
}

std::unique_lock<std::recursive_mutex> CSFTPConfig::lockLibrary() const {
    return std::unique_lock(CSFTPWrapper::sshLock());
}

// ---- look-up answers ----------------------------------------------------------

void CSFTPConfig::didRecvHostIPAddress(const std::string& address) {
    setHostIPAddress(address);
    if (auto task = sftpTask()) {
        if (auto thread = task->taskThread()) thread->start();
    }
}

void CSFTPConfig::didResolvHostFailed() { setHostIPAddress(std::nullopt); }

// ---- helpers ----------------------------------------------------------------

std::string CSFTPConfig::hostKeyHashText(const unsigned char* hash, size_t length) {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        text += hex[hash[i] >> 4];
        text += hex[hash[i] & 15];
        text += ' ';
    }
    return text;
}

std::string CSFTPConfig::currentThreadKey() {
    if (auto* worker = platform::WorkerThread::current()) return worker->name();
    std::ostringstream out;
    out << "thread-" << std::this_thread::get_id();
    return out.str();
}

double CSFTPConfig::steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool CSFTPConfig::currentCancelled() { return platform::WorkerThread::currentIsCancelled(); }

void CSFTPConfig::setTaskErrorCode(uint64_t code) {
    if (auto task = sftpTask()) task->setErrorCode(code);
}

int64_t CSFTPConfig::fail(uint64_t code) {
    setTaskErrorCode(code);
    closeSession();
    return -1;
}

CSFTPConfig::WaitResult CSFTPConfig::waitSocket(double deadline, bool honourCancel) {
    const int64_t fd = sftpSocket_.load();
    if (fd <= 0) return WaitResult::closed;
    int directions = 0;
    {
        auto lock = lockLibrary();
        if (!sshSession_) return WaitResult::closed;
        directions = libssh2_session_block_directions(sshSession_);
    }
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) events |= POLLOUT;
    if (events == 0) events = POLLIN;
    for (;;) {
        if (honourCancel && currentCancelled()) return WaitResult::cancelled;
        const double remaining = deadline - steadyNow();
        if (remaining <= 0) return WaitResult::timedOut;
        // Short slices, so a cancel or a close is seen soon.
        const int ms = static_cast<int>(std::clamp(remaining * 1000.0, 1.0, 100.0));
        pollfd p{static_cast<int>(fd), events, 0};
        const int rc = ::poll(&p, 1, ms);
        if (rc > 0) return WaitResult::ready;
        if (rc < 0 && errno != EINTR) return WaitResult::closed;
        if (sftpSocket_.load() != fd) return WaitResult::closed;
    }
}

int CSFTPConfig::runCall(const std::function<int(_LIBSSH2_SESSION*)>& call, WaitResult& wait, int closedAnswer,
                         bool honourCancel) {
    const double deadline = steadyNow() + timeouts().replySeconds;
    for (;;) {
        int rc;
        {
            auto lock = lockLibrary();
            if (!sshSession_) {
                wait = WaitResult::closed;
                return closedAnswer;
            }
            rc = call(sshSession_);
        }
        if (rc != LIBSSH2_ERROR_EAGAIN) {
            wait = WaitResult::ready;
            return rc;
        }
        wait = waitSocket(deadline, honourCancel);
        if (wait == WaitResult::closed) return closedAnswer;
        if (wait != WaitResult::ready) return LIBSSH2_ERROR_TIMEOUT;
    }
}

// ---- session ----------------------------------------------------------------

int64_t CSFTPConfig::connectSocket(const std::string& address, uint64_t port) {
    in_addr ip{};
    if (port == 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &ip) != 1) return fail(kErrorUnreachable);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(kErrorUnreachable);
    sftpSocket_.store(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr = ip;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
    if (errno != EINPROGRESS) return fail(kErrorUnreachable);
    const double deadline = steadyNow() + timeouts().connectSeconds;
    for (;;) {
        if (currentCancelled()) return fail(kErrorUnreachable);
        const double remaining = deadline - steadyNow();
        if (remaining <= 0) return fail(kErrorTimeout);
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::clamp(remaining * 1000.0, 1.0, 100.0)));
        if (sftpSocket_.load() != fd) return fail(kErrorUnreachable);
        if (rc < 0 && errno != EINTR) return fail(kErrorUnreachable);
        if (rc > 0) break;
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return fail(kErrorUnreachable);
    return 0;
}

int64_t CSFTPConfig::checkHostKey(const std::shared_ptr<CSFTPHost>& host) {
    std::string hashText;
    {
        auto lock = lockLibrary();
        if (!sshSession_) return fail(kErrorSession);
        const char* hash = libssh2_hostkey_hash(sshSession_, LIBSSH2_HOSTKEY_HASH_SHA1);
        if (!hash) return fail(kErrorSession);
        hashText = hostKeyHashText(reinterpret_cast<const unsigned char*>(hash), 20);
    }
    const std::string key = escapeAddress(host->hostAddress().value_or("")) + " " + std::to_string(host->hostPort());
    bool accepted = false;
    {
        // Two sessions never read and write the file at once.
        auto lock = lockLibrary();
        const std::string path = CSFTPWrapper::KnowhostFilePath();
        std::string contents;
        if (!readWholeFile(path, contents)) return fail(kErrorSession);
        bool found = false;
        std::istringstream lines(contents);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ' ') continue;
            found = true;
            accepted = line.substr(key.size() + 1) == hashText;
            break;
        }
        if (!found) {
            // First contact: remember the key. A key that cannot be remembered
            // is not accepted, or every later contact would be a first one.
            if (!contents.empty() && contents.back() != '\n') contents += '\n';
            contents += key + " " + hashText + "\n";
            accepted = writeWholeFile(path, contents);
        }
    }
    if (!accepted) return fail(kErrorSession);
    return 0;
}

int64_t CSFTPConfig::authenticate(const std::shared_ptr<CSFTPHost>& host, const std::string& methods) {
    const bool offersPassword = methods.find("password") != std::string::npos;
    const bool offersInteractive = methods.find("keyboard-interactive") != std::string::npos;
    const bool offersKey = methods.find("publickey") != std::string::npos;
    const std::string user = host->userName().value_or("");
    const auto userLength = static_cast<unsigned int>(user.size());
    WaitResult wait = WaitResult::ready;
    int rc = 0;
    const int64_t type = host->loginType();
    if (type == CSFTPHost::kLoginTypePassword || type == CSFTPHost::kLoginTypePasswordOrInteractive) {
        if (offersPassword) {
            const std::string password = host->userPassword().value_or("");
            rc = runCall(
                [&](LIBSSH2_SESSION* s) {
                    return libssh2_userauth_password_ex(s, user.data(), userLength, password.data(),
                                                        static_cast<unsigned int>(password.size()), nullptr);
                },
                wait);
        } else if (offersInteractive) {
            auto wrapper = sftpWrapper();
            const std::string threadKey = currentThreadKey();
            if (wrapper) wrapper->setCachedAuth(threadKey, host);
            rc = runCall(
                [&](LIBSSH2_SESSION* s) {
                    *libssh2_session_abstract(s) = this;
                    return libssh2_userauth_keyboard_interactive_ex(s, user.data(), userLength, &answerPrompts);
                },
                wait);
            if (wrapper) wrapper->removeCachedAuth(threadKey);
        } else {
            return fail(kErrorAuthMethod);
        }
    } else if (type == CSFTPHost::kLoginTypePrivateKey) {
        if (!offersKey) return fail(kErrorAuthMethod);
        const std::string keyPath = host->keyFilePath();
        const std::string passphrase = host->keyfilePassphrase().value_or("");
        rc = runCall(
            [&](LIBSSH2_SESSION* s) {
                return libssh2_userauth_publickey_fromfile_ex(s, user.data(), userLength, nullptr, keyPath.c_str(),
                                                              passphrase.c_str());
            },
            wait);
    } else {
        return fail(kErrorAuthMethod);
    }
    if (wait != WaitResult::ready) return fail(codeForWait(wait, kErrorAuth));
    if (rc != 0) return fail(kErrorAuth);
    return 0;
}

int64_t CSFTPConfig::openSession() {
    auto task = sftpTask();
    std::shared_ptr<CSFTPHost> host = task ? task->hostObject() : nullptr;
    const auto address = hostIPAddress();
    if (!address || !host) return fail(kErrorNameLookup);
    if (connectSocket(*address, host->hostPort()) != 0) return -1;

    {
        auto lock = lockLibrary();
        sshSession_ = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
        if (!sshSession_) {
            lock.unlock();
            return fail(kErrorSession);
        }
        libssh2_session_callback_set(sshSession_, LIBSSH2_CALLBACK_SEND,
                                     reinterpret_cast<void*>(&sendWithoutSignal));
        libssh2_session_set_blocking(sshSession_, 0);
    }

    WaitResult wait = WaitResult::ready;
    const auto fd = static_cast<libssh2_socket_t>(sftpSocket_.load());
    int rc = runCall([&](LIBSSH2_SESSION* s) { return libssh2_session_handshake(s, fd); }, wait);
    if (wait != WaitResult::ready) return fail(codeForWait(wait, kErrorSession));
    if (rc != 0) return fail(kErrorSession);

    // The host key is checked before any credential is sent.
    if (checkHostKey(host) != 0) return -1;

    const std::string user = host->userName().value_or("");
    std::string methods;
    bool listed = false;
    bool alreadyIn = false;
    rc = runCall(
        [&](LIBSSH2_SESSION* s) {
            const char* list = libssh2_userauth_list(s, user.data(), static_cast<unsigned int>(user.size()));
            if (list) {
                methods = list;
                listed = true;
                return 0;
            }
            if (libssh2_userauth_authenticated(s)) {
                alreadyIn = true;
                return 0;
            }
            const int error = libssh2_session_last_errno(s);
            return error == LIBSSH2_ERROR_EAGAIN ? error : (error != 0 ? error : -1);
        },
        wait);
    if (wait != WaitResult::ready) return fail(codeForWait(wait, kErrorSession));
    if (!listed && !alreadyIn) {
        // The server gave no list of methods: the task keeps the code it had.
        closeSession();
        return -1;
    }
    if (!alreadyIn && authenticate(host, methods) != 0) return -1;

    rc = runCall(
        [&](LIBSSH2_SESSION* s) {
            LIBSSH2_SFTP* sftp = libssh2_sftp_init(s);
            if (sftp) {
                sftpSession_ = sftp;
                return 0;
            }
            const int error = libssh2_session_last_errno(s);
            return error == LIBSSH2_ERROR_EAGAIN ? error : (error != 0 ? error : -1);
        },
        wait);
    if (wait != WaitResult::ready) return fail(codeForWait(wait, kErrorSession));
    if (rc != 0) return fail(kErrorSession);
    return 0;
}

int64_t CSFTPConfig::openHandle(const std::string& path, uint64_t flags, long mode, int openType) {
    WaitResult wait = WaitResult::ready;
    bool noSubsystem = false;
    const int rc = runCall(
        [&](LIBSSH2_SESSION* s) {
            if (!sftpSession_) {
                noSubsystem = true;
                return -1;
            }
            LIBSSH2_SFTP_HANDLE* handle =
                libssh2_sftp_open_ex(sftpSession_, path.data(), static_cast<unsigned int>(path.size()),
                                     static_cast<unsigned long>(flags), mode, openType);
            if (handle) {
                sftpHandle_ = handle;
                return 0;
            }
            const int error = libssh2_session_last_errno(s);
            return error == LIBSSH2_ERROR_EAGAIN ? error : (error != 0 ? error : -1);
        },
        wait);
    // Without a session or subsystem nothing is open: that is a failure, never
    // an open handle.
    if (wait != WaitResult::ready) return fail(codeForWait(wait, kErrorOpenHandle));
    if (rc != 0 || noSubsystem) return fail(kErrorOpenHandle);
    return 0;
}

int64_t CSFTPConfig::openRemoteDirectory(const std::string& path) { return openHandle(path, 0, 0, LIBSSH2_SFTP_OPENDIR); }

int64_t CSFTPConfig::openRemoteFileWithFlag(const std::string& path, uint64_t flags) {
    return openHandle(path, flags, 0644, LIBSSH2_SFTP_OPENFILE);
}

bool CSFTPConfig::closeRemoteHandle() {
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            if (!sftpHandle_) return -1;
            const int answer = libssh2_sftp_close_handle(sftpHandle_);
            if (answer != LIBSSH2_ERROR_EAGAIN) sftpHandle_ = nullptr;
            return answer;
        },
        wait);
    return wait == WaitResult::ready && rc == 0;
}

void CSFTPConfig::closeSession() {
    // Each step is repeated while the library would block, for a short while;
    // then the socket is shut down so that the step fails at once and frees
    // what it holds. Closing never waits long on a silent server.
    const double deadline = steadyNow() + std::min(timeouts().replySeconds, 5.0);
    auto step = [&](const std::function<bool()>& attempt) {
        for (;;) {
            {
                auto lock = lockLibrary();
                if (attempt()) return;
            }
            if (waitSocket(deadline, false) != WaitResult::ready) {
                const int64_t fd = sftpSocket_.load();
                if (fd > 0) ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            }
        }
    };
    // Each attempt answers true when its step is done.
    step([&] {
        if (!sftpHandle_) return true;
        if (libssh2_sftp_close_handle(sftpHandle_) == LIBSSH2_ERROR_EAGAIN) return false;
        sftpHandle_ = nullptr;
        return true;
    });
    step([&] {
        if (!sftpSession_) return true;
        if (libssh2_sftp_shutdown(sftpSession_) == LIBSSH2_ERROR_EAGAIN) return false;
        sftpSession_ = nullptr;
        return true;
    });
    bool disconnected = false;
    step([&] {
        if (!sshSession_) return true;
        if (!disconnected) {
            if (libssh2_session_disconnect_ex(sshSession_, SSH_DISCONNECT_BY_APPLICATION,
                                              "Normal Shutdown, Thank you for playing", "") == LIBSSH2_ERROR_EAGAIN)
                return false;
            disconnected = true;
        }
        if (libssh2_session_free(sshSession_) == LIBSSH2_ERROR_EAGAIN) return false;
        sshSession_ = nullptr;
        return true;
    });
    {
        auto lock = lockLibrary();
        const int64_t fd = sftpSocket_.exchange(0);
        if (fd > 0) ::close(static_cast<int>(fd));
    }
    setHostIPAddress(std::nullopt);
}
