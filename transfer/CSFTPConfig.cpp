/*
 * Runs one SFTP connection over libssh2 on a non-blocking socket, from the TCP connect to the
 * shutdown. openSession() first tries a session kept in the pool, else it connects, checks the
 * host key, logs in and starts the SFTP subsystem; files and directories are then opened through a
 * single handle. Outside closing, library calls that may wait for the server go through runCall(),
 * which holds the session's lock during the call and gives it up while waitSocket() waits. fail()
 * records a code on the task and closes the session. endSession() may hand a healthy session to
 * the pool; closeSession() tears it down.
 */
#include "transfer/CSFTPConfig.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/OwnedSetting.h"
#include "platform/services/WorkerThread.h"
#include "platform/services/TextUtils.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPKnownHosts.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/SftpBlockCache.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <thread>

// Two sessions never read and write the known-hosts file at once, nor make
// it at once.
struct CSFTPConfig::KnownHostsLock {
    std::mutex mutex;
};

namespace {

// Holds the known-hosts file's lock, and the lock's holder while it is held.
class KnownHostsGuard {
public:
    // Blocks until no other session uses the file. The initialisers run in member order, so held_
    // is set before lock_ reads the mutex through it.
    KnownHostsGuard()
        : held_(platform::InstanceOwner::shared<CSFTPConfig::KnownHostsLock>()), lock_(held_->mutex) {}

private:
    // Must stay declared before lock_: members are destroyed in reverse order, so the mutex is
    // unlocked while this pointer still keeps it alive.
    std::shared_ptr<CSFTPConfig::KnownHostsLock> held_;
    std::lock_guard<std::mutex> lock_;
};

// Sends without raising SIGPIPE when the server has gone: the library's own
// send would let a write to a closed connection end the process, and we do
// not want to change the signal disposition of the whole process for it.
// Answers as the library expects: the byte count, or minus errno.
LIBSSH2_SEND_FUNC(sendWithoutSignal) {
    (void)abstract;
    const ssize_t rc = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
    // A full send buffer comes back as -EAGAIN, which the library turns into its own would-block
    // answer, so runCall() waits and tries again.
    if (rc < 0) return -errno;
    return rc;
}

// Keyboard-interactive answers from the credentials the connector keeps for
// the asking thread. Runs inside a library call made under the session's lock.
LIBSSH2_USERAUTH_KBDINT_RESPONSE_FUNC(answerPrompts) {
    (void)name;
    (void)name_len;
    (void)instruction;
    (void)instruction_len;
    // authenticate() puts the connector into the session's abstract pointer just before the call
    // that leads here.
    auto* self = abstract ? static_cast<CSFTPConfig*>(*abstract) : nullptr;
    std::shared_ptr<CSFTPHost> host;
    if (self) {
        // The library calls back on the thread that made the login call, so this key is the one
        // authenticate() stored the host under.
        if (auto wrapper = self->sftpWrapper()) host = wrapper->cachedAuth(CSFTPConfig::currentThreadKey());
    }
    for (int i = 0; i < num_prompts; ++i) {
        std::string answer;
        // The prompt is built from its length, not from a terminating zero; a missing text gives
        // an empty prompt, which gets an empty answer.
        const std::string prompt(prompts[i].text ? prompts[i].text : "", prompts[i].text ? prompts[i].length : 0);
        if (host) {
            // The match is case-sensitive and may lie anywhere in the prompt: "alice's Password:"
            // gets the password, while "Enter code:" matches neither text and gets an empty
            // answer.
            if (prompt.find("Password:") != std::string::npos) {
                answer = host->userPassword().value_or("");
            } else if (prompt.find("Name:") != std::string::npos) {
                answer = host->userName().value_or("");
            }
        }
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
        // The library frees the answer with the session's allocator.
        char* copy = static_cast<char*>(SftpBlockCache::allocate(answer.size() + 1, abstract));
        // Without memory this prompt is answered with nothing and the loop goes on, so each
        // response is still filled in.
        if (!copy) {
            responses[i].text = nullptr;
            responses[i].length = 0;
            continue;
        }
        std::memcpy(copy, answer.data(), answer.size());
        copy[answer.size()] = '\0';
        responses[i].text = copy;
        // The length leaves out the terminating zero: "abc" takes 4 bytes but is answered as 3.
        responses[i].length = static_cast<unsigned int>(answer.size());
    }
}

// Closes a library object through its own close function, which consumes it
// unless it answers that it would block; then the owner lets go of it. True
// when the object is gone; the close's answer is left in `answer`.
template <class Owned, class Close>
bool closeOwned(Owned& owned, Close close, int& answer) {
    // An empty owner counts as closed, which lets closeSession() run again over parts that are
    // already gone.
    if (!owned) return true;
    answer = close(owned.get());
    // On would-block the object stays with its owner, so the same close can be called again. Any
    // other answer, errors included, counts as closed.
    if (answer == LIBSSH2_ERROR_EAGAIN) return false;
    (void)owned.release();
    return true;
}

// Puts aes128-ctr first among the ciphers the library offers, the others
// keeping their order, as OpenSSH's client orders them. The library runs the
// cipher over one 16-byte block per call, so the rounds of the key length
// show in the rate: AES-128 takes about a fifth less processor time per byte
// than the library's first choice, AES-256.
void preferFasterCipher(LIBSSH2_SESSION* session) {
    static constexpr std::string_view kFirst = "aes128-ctr";
    // Each direction, client to server and server to client, has its own cipher list in the
    // library.
    for (const int method : {LIBSSH2_METHOD_CRYPT_CS, LIBSSH2_METHOD_CRYPT_SC}) {
        const char** offered = nullptr;
        const int count = libssh2_session_supported_algs(session, method, &offered);
        if (count <= 0 || !offered) continue;
        // The list starts with the preferred name and skips it when it comes up later: offered
        // "aes256-ctr, aes128-ctr, aes192-ctr" becomes "aes128-ctr,aes256-ctr,aes192-ctr".
        std::string order(kFirst);
        bool found = false;
        for (int i = 0; i < count; ++i) {
            const std::string_view name = offered[i] ? offered[i] : "";
            if (name == kFirst) found = true;
            else if (!name.empty()) order.append(",").append(name);
        }
        // The library allocated the array for the caller to free; the names were copied into the
        // order string before this.
        libssh2_free(session, static_cast<void*>(offered));
        // If the library does not offer the preferred cipher, its own order stays in force.
        if (found) libssh2_session_method_pref(session, method, order.c_str());
    }
}

}  // namespace

// ---- settings ---------------------------------------------------------------

struct CSFTPConfig::TimeoutsSetting : platform::OwnedSetting<Timeouts> {};

CSFTPConfig::Timeouts CSFTPConfig::timeouts() { return platform::InstanceOwner::shared<TimeoutsSetting>()->get(); }

// A new value counts from the next deadline on: runCall(), connectSocket() and closeSession() read
// the setting when they work out theirs, and a wait under way keeps its old one.
void CSFTPConfig::setTimeouts(Timeouts timeouts) { platform::InstanceOwner::shared<TimeoutsSetting>()->set(timeouts); }

// ---- life -------------------------------------------------------------------

CSFTPConfig::CSFTPConfig() { CSFTPWrapper::initLibrary(); }

// Closes what is still open, which can take up to the closing deadline when the server is silent.
CSFTPConfig::~CSFTPConfig() {
    closeSession();
    platform::NotificationCenter::defaultCenter().removeObserver(this, kExitNotificationName);
}

void CSFTPConfig::observeExitNotification() {
    // weak_from_this() gives a usable pointer only once a shared_ptr owns the connector, so this
    // cannot be done in the constructor. The weak pointer also keeps the observer from prolonging
    // the connector's life.
    std::weak_ptr<CSFTPConfig> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        weak, kExitNotificationName, [weak](const platform::Notification&) {
            // lock() gives null once the last owner has let go, so the handler does not run on a
            // connector that is being destroyed.
            if (auto self = weak.lock()) self->closeSessionAtOnce();
        });
}

// ---- accessors --------------------------------------------------------------

std::shared_ptr<CSFTPTask> CSFTPConfig::sftpTask() const {
    // The connector holds the task weakly, so callers must expect null when the task has gone. The
    // shared pointer returned keeps it alive while they use it.
    return platform::LockedField::read(fieldsMutex_, sftpTask_).lock();
}

void CSFTPConfig::setSftpTask(std::weak_ptr<CSFTPTask> v) {
    platform::LockedField::replace(fieldsMutex_, sftpTask_, std::move(v));
}

std::shared_ptr<CSFTPWrapper> CSFTPConfig::sftpWrapper() const {
    return platform::LockedField::read(fieldsMutex_, sftpWrapper_).lock();
}

void CSFTPConfig::setSftpWrapper(std::weak_ptr<CSFTPWrapper> v) {
    platform::LockedField::replace(fieldsMutex_, sftpWrapper_, std::move(v));
}

std::weak_ptr<CSFTPWrapperDelegate> CSFTPConfig::delegate() const {
    return platform::LockedField::read(fieldsMutex_, delegate_);
}

void CSFTPConfig::setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v) {
    platform::LockedField::replace(fieldsMutex_, delegate_, std::move(v));
}

std::optional<std::string> CSFTPConfig::hostIPAddress() const {
    return platform::LockedField::read(fieldsMutex_, hostIPAddress_);
}

void CSFTPConfig::setHostIPAddress(std::optional<std::string> v) {
    platform::LockedField::replace(fieldsMutex_, hostIPAddress_, std::move(v));
}

// The lock covers only the reading of the pointer. A caller that goes on to use it must hold
// lockLibrary() around both, or another thread may close the session in between; the same holds
// for the next two accessors.
_LIBSSH2_SESSION* CSFTPConfig::sshSession() const {
    auto lock = lockLibrary();
    return sshSession_.get();
}

_LIBSSH2_SFTP* CSFTPConfig::sftpSession() const {
    auto lock = lockLibrary();
    return sftpSession_.get();
}

_LIBSSH2_SFTP_HANDLE* CSFTPConfig::sftpHandle() const {
    auto lock = lockLibrary();
    return sftpHandle_.get();
}

std::unique_lock<std::recursive_mutex> CSFTPConfig::lockLibrary() const {
    // The mutex is recursive because locked code calls other methods that lock again, as
    // endSession() does with detachSession().
    return std::unique_lock(sessionMutex_);
}

void CSFTPConfig::setSessionPool(std::weak_ptr<CSFTPSessionPool> pool) {
    platform::LockedField::replace(fieldsMutex_, sessionPool_, std::move(pool));
}

std::shared_ptr<CSFTPSessionPool> CSFTPConfig::sessionPool() const {
    return platform::LockedField::read(fieldsMutex_, sessionPool_).lock();
}

// ---- look-up answers ----------------------------------------------------------

void CSFTPConfig::didRecvHostIPAddress(const std::string& address) {
    // The address is stored before the worker starts, because openSession() on that thread reads
    // it and gives up without one.
    setHostIPAddress(address);
    if (auto task = sftpTask()) {
        if (auto thread = task->taskThread()) thread->start();
    }
}

// The worker is not started here; with no address, an openSession() that runs anyway ends with the
// name look-up code.
void CSFTPConfig::didResolvHostFailed() { setHostIPAddress(std::nullopt); }

// ---- helpers ----------------------------------------------------------------

std::string CSFTPConfig::hostKeyHashText(const unsigned char* hash, size_t length) {
    // Writes each byte in hex followed by a space, the last one included. The known-hosts check
    // gets this exact text, so a change of format would stop stored entries from matching.
    std::string text;
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        platform::TextUtils::appendHexByte(text, hash[i]);
        text += ' ';
    }
    return text;
}

// Names the calling thread for the credential cache: the worker's name, or for other threads a
// text made from the thread id.
std::string CSFTPConfig::currentThreadKey() {
    if (auto* worker = platform::WorkerThread::current()) return worker->name();
    std::ostringstream out;
    out << "thread-" << std::this_thread::get_id();
    return out.str();
}

// Deadlines use the steady clock, so a change of the system time neither cuts a wait short nor
// stretches it.
double CSFTPConfig::steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool CSFTPConfig::currentCancelled() { return platform::WorkerThread::currentIsCancelled(); }

void CSFTPConfig::setTaskErrorCode(uint64_t code) {
    if (auto task = sftpTask()) task->setErrorCode(code);
}

// Always answers -1, so a caller can write "return fail(code)". Closing also forgets the host
// address, so a later openSession() needs a new look-up.
int64_t CSFTPConfig::fail(uint64_t code) {
    setTaskErrorCode(code);
    closeSession();
    return -1;
}

// Waits until the socket is ready in the direction the library is blocked on, until the deadline,
// or until a cancel or close is seen. The caller should not hold the session's lock, or other
// threads cannot reach the session meanwhile.
CSFTPConfig::WaitResult CSFTPConfig::waitSocket(double deadline, bool honourCancel) {
    const int64_t fd = sftpSocket_.load();
    // Zero stands for no socket; closeSession() and detachSession() store it.
    if (fd <= 0) return WaitResult::closed;
    int directions = 0;
    {
        auto lock = lockLibrary();
        if (!sshSession_) return WaitResult::closed;
        directions = libssh2_session_block_directions(sshSession_.get());
    }
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) events |= POLLOUT;
    // If the library names no direction, wait for input; with no events asked for, poll() would
    // report only errors and hang-ups.
    if (events == 0) events = POLLIN;
    for (;;) {
        if (honourCancel && currentCancelled()) return WaitResult::cancelled;
        const double remaining = deadline - steadyNow();
        if (remaining <= 0) return WaitResult::timedOut;
        // Short slices, so a cancel or a close is seen soon.
        const int ms = static_cast<int>(std::clamp(remaining * 1000.0, 1.0, 100.0));
        pollfd p{static_cast<int>(fd), events, 0};
        const int rc = ::poll(&p, 1, ms);
        // Hang-ups and socket errors also count as ready, so the next library call meets the
        // failure itself. This is how a shutdown on another thread ends the wait.
        if (rc > 0) return WaitResult::ready;
        if (rc < 0 && errno != EINTR) return WaitResult::closed;
        // Reached after an empty slice or an interrupting signal: a changed number means the
        // session was closed or detached meanwhile.
        if (sftpSocket_.load() != fd) return WaitResult::closed;
    }
}

// Repeats a library call until it gives an answer other than would-block. The callable may run
// many times, so it must pass the same arguments each time and keep its data alive outside.
// Callers must look at `wait` before the result, which means something only when `wait` is ready.
int CSFTPConfig::runCall(const std::function<int(_LIBSSH2_SESSION*)>& call, WaitResult& wait, int closedAnswer,
                         bool honourCancel) {
    // One deadline covers the whole call with its repeats, so a server that trickles data cannot
    // extend it.
    const double deadline = steadyNow() + timeouts().replySeconds;
    for (;;) {
        int rc;
        {
            auto lock = lockLibrary();
            // Checked on each turn, because another thread can close the session while the lock is
            // given up for waiting.
            if (!sshSession_) {
                wait = WaitResult::closed;
                return closedAnswer;
            }
            rc = call(sshSession_.get());
        }
        if (rc != LIBSSH2_ERROR_EAGAIN) {
            wait = WaitResult::ready;
            return rc;
        }
        wait = waitSocket(deadline, honourCancel);
        if (wait == WaitResult::closed) return closedAnswer;
        // A cancel and a timeout share this answer; `wait` tells them apart.
        if (wait != WaitResult::ready) return LIBSSH2_ERROR_TIMEOUT;
    }
}

// ---- session ----------------------------------------------------------------

int64_t CSFTPConfig::connectSocket(const std::string& address, uint64_t port) {
    in_addr ip{};
    // Takes only a dotted IPv4 address, not a name, and a port from 1 to 65535; the upper limit
    // also keeps the later cast to 16 bits from cutting the number.
    if (port == 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &ip) != 1)
        return fail(TaskErrorCode::kUnreachable);
    platform::UniqueFd made(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!made) return fail(TaskErrorCode::kUnreachable);
    const int fd = made.get();
    // The small read and write requests of a transfer go out at once instead
    // of waiting for the acknowledgement of the previous segment; with the
    // requests held back, the server falls idle between them.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    {
        // The socket is published before connect(), so closeSessionAtOnce() on another thread can
        // shut it down while the connection is still being made.
        auto lock = lockLibrary();
        socket_ = std::move(made);
        sftpSocket_.store(fd);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr = ip;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
    // A non-blocking connect normally reports that it is in progress; any other error is final.
    if (errno != EINPROGRESS) return fail(TaskErrorCode::kUnreachable);
    const double deadline = steadyNow() + timeouts().connectSeconds;
    for (;;) {
        if (currentCancelled()) return fail(TaskErrorCode::kUnreachable);
        const double remaining = deadline - steadyNow();
        if (remaining <= 0) return fail(TaskErrorCode::kTimeout);
        // The socket turns writable when the attempt ends, whether it succeeded or failed.
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::clamp(remaining * 1000.0, 1.0, 100.0)));
        if (sftpSocket_.load() != fd) return fail(TaskErrorCode::kUnreachable);
        if (rc < 0 && errno != EINTR) return fail(TaskErrorCode::kUnreachable);
        if (rc > 0) break;
    }
    int error = 0;
    socklen_t len = sizeof error;
    // Writability alone does not prove a connection; the pending socket error tells, for example,
    // a refused one from a good one.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
        return fail(TaskErrorCode::kUnreachable);
    return 0;
}

int64_t CSFTPConfig::checkHostKey(const std::shared_ptr<CSFTPHost>& host) {
    std::string hashText;
    {
        auto lock = lockLibrary();
        if (!sshSession_) return fail(TaskErrorCode::kSession);
        const char* hash = libssh2_hostkey_hash(sshSession_.get(), LIBSSH2_HOSTKEY_HASH_SHA1);
        if (!hash) return fail(TaskErrorCode::kSession);
        // A SHA-1 hash has 20 bytes. It is turned into text under the lock because the library's
        // buffer belongs to the session.
        hashText = hostKeyHashText(reinterpret_cast<const unsigned char*>(hash), 20);
    }
    CSFTPKnownHosts::Answer answer;
    {
        // Held across the whole check, since the check may also add an entry to the file.
        KnownHostsGuard lock;
        answer = CSFTPKnownHosts(CSFTPWrapper::KnowhostFilePath())
                     .checkHostPortHash(host->hostAddress().value_or(""), host->hostPort(), hashText);
    }
    // A host whose key was just added is accepted like a known one; any other answer ends the
    // session before the log-in.
    const bool accepted = answer == CSFTPKnownHosts::Answer::known || answer == CSFTPKnownHosts::Answer::added;
    if (!accepted) return fail(TaskErrorCode::kSession);
    auto lock = lockLibrary();
    // Kept with the session, so that detachSession() can pass it on to the pool.
    hostKeyHash_ = hashText;
    return 0;
}

// Chooses the method from the host's login type and the server's comma-separated list. Example:
// type Password with the list "publickey,keyboard-interactive" takes the interactive way, because
// "password" is not offered. If no method fits, the task gets the refused-method code, not the
// failed-login one.
int64_t CSFTPConfig::authenticate(const std::shared_ptr<CSFTPHost>& host, const std::string& methods) {
    const bool offersPassword = methods.find("password") != std::string::npos;
    const bool offersInteractive = methods.find("keyboard-interactive") != std::string::npos;
    const bool offersKey = methods.find("publickey") != std::string::npos;
    const std::string user = host->userName().value_or("");
    const auto userLength = static_cast<unsigned int>(user.size());
    WaitResult wait = WaitResult::ready;
    int rc = 0;
    const SFTPLoginType type = host->loginType();
    if (type == SFTPLoginType::Password || type == SFTPLoginType::PasswordOrInteractive) {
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
            // Must come before the call, as answerPrompts() looks the host up while the call runs.
            if (wrapper) wrapper->setCachedAuth(threadKey, host);
            rc = runCall(
                [&](LIBSSH2_SESSION* s) {
                    *libssh2_session_abstract(s) = this;
                    return libssh2_userauth_keyboard_interactive_ex(s, user.data(), userLength, &answerPrompts);
                },
                wait);
            // Removed whatever the outcome, so the credentials stay in the cache no longer than
            // the attempt.
            if (wrapper) wrapper->removeCachedAuth(threadKey);
        } else {
            return fail(TaskErrorCode::kAuthMethodRefused);
        }
    } else if (type == SFTPLoginType::PrivateKey) {
        if (!offersKey) return fail(TaskErrorCode::kAuthMethodRefused);
        const std::string keyPath = host->keyFilePath();
        const std::string passphrase = host->keyfilePassphrase().value_or("");
        rc = runCall(
            [&](LIBSSH2_SESSION* s) {
                // No public key file is named, so the library must obtain the public key from the
                // private key file.
                return libssh2_userauth_publickey_fromfile_ex(s, user.data(), userLength, nullptr, keyPath.c_str(),
                                                              passphrase.c_str());
            },
            wait);
    } else {
        return fail(TaskErrorCode::kAuthMethodRefused);
    }
    // The wait comes first: after a cancel, timeout or close, rc holds no answer from the server.
    if (wait != WaitResult::ready) return fail(codeForWait(wait, TaskErrorCode::kAuthFailed));
    if (rc != 0) return fail(TaskErrorCode::kAuthFailed);
    return 0;
}

// Answers 0 with the SFTP subsystem running, or -1 with everything closed. It needs the task with
// its host and a resolved address to be set beforehand.
int64_t CSFTPConfig::openSession() {
    auto task = sftpTask();
    std::shared_ptr<CSFTPHost> host = task ? task->hostObject() : nullptr;
    const auto address = hostIPAddress();
    if (!address || !host) return fail(TaskErrorCode::kNameLookup);
    if (auto pool = sessionPool()) {
        // Set only when there is a pool; endSession() takes an empty key to mean that the session
        // cannot be kept.
        poolKey_ = CSFTPSessionPool::loginKey(*host, *address);
        if (takePooledSession(*pool, *host)) return 0;
    }
    if (connectSocket(*address, host->hostPort()) != 0) return -1;

    {
        auto lock = lockLibrary();
        // The session gets its own allocator, so memory handed to the library to free, such as the
        // prompt answers, must come from the same one.
        sshSession_.reset(libssh2_session_init_ex(&SftpBlockCache::allocate, &SftpBlockCache::release,
                                                  &SftpBlockCache::reallocate, nullptr));
        if (!sshSession_) {
            lock.unlock();
            return fail(TaskErrorCode::kSession);
        }
        libssh2_session_callback_set(sshSession_.get(), LIBSSH2_CALLBACK_SEND,
                                     reinterpret_cast<void*>(&sendWithoutSignal));
        // Makes calls answer would-block instead of waiting inside the library with the lock held;
        // runCall() depends on it.
        libssh2_session_set_blocking(sshSession_.get(), 0);
        // The ciphers are settled in the handshake, so the preference has to be set before it.
        preferFasterCipher(sshSession_.get());
    }

    WaitResult wait = WaitResult::ready;
    const auto fd = static_cast<libssh2_socket_t>(sftpSocket_.load());
    int rc = runCall([&](LIBSSH2_SESSION* s) { return libssh2_session_handshake(s, fd); }, wait);
    if (wait != WaitResult::ready) return fail(codeForWait(wait, TaskErrorCode::kSession));
    if (rc != 0) return fail(TaskErrorCode::kSession);

    // The host key is checked before any credential is sent.
    if (checkHostKey(host) != 0) return -1;

    const std::string user = host->userName().value_or("");
    std::string methods;
    bool listed = false;
    bool alreadyIn = false;
    rc = runCall(
        [&](LIBSSH2_SESSION* s) {
            // A null list has three meanings: the call would block, the server already let the
            // user in without credentials, or an error. The checks below tell them apart.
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
            // Would-block goes back to runCall() for a repeat. A failure without an error number
            // becomes -1, since 0 would read as success.
            return error == LIBSSH2_ERROR_EAGAIN ? error : (error != 0 ? error : -1);
        },
        wait);
    if (wait != WaitResult::ready) return fail(codeForWait(wait, TaskErrorCode::kSession));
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
                // Stored inside the call, still under the lock, so a close on another thread finds
                // it and can shut it down.
                sftpSession_.reset(sftp);
                return 0;
            }
            const int error = libssh2_session_last_errno(s);
            return error == LIBSSH2_ERROR_EAGAIN ? error : (error != 0 ? error : -1);
        },
        wait);
    if (wait != WaitResult::ready) return fail(codeForWait(wait, TaskErrorCode::kSession));
    if (rc != 0) return fail(TaskErrorCode::kSession);
    return 0;
}

// Tries kept sessions one by one until one answers or the pool has none. Example: with two kept
// and the first broken, the first is closed, the second is tested and true is returned. After
// false, openSession() goes on to make a new connection.
bool CSFTPConfig::takePooledSession(CSFTPSessionPool& pool, const CSFTPHost& host) {
    for (;;) {
        std::optional<std::string> remembered;
        {
            // The remembered hash is read anew for each candidate and goes to the pool with the
            // key; the file's lock is released before the pool is asked.
            KnownHostsGuard lock;
            remembered = CSFTPKnownHosts(CSFTPWrapper::KnowhostFilePath())
                             .hashForHost(host.hostAddress().value_or(""), host.hostPort());
        }
        auto parts = pool.take(poolKey_, remembered);
        if (!parts) return false;
        {
            auto lock = lockLibrary();
            // The number is read before the move, which takes the descriptor out of the parts.
            sftpSocket_.store(parts->socket.get());
            socket_ = std::move(parts->socket);
            sshSession_ = std::move(parts->ssh);
            sftpSession_ = std::move(parts->sftp);
            hostKeyHash_ = std::move(parts->hostKeyHash);
        }
        // One round trip tells that the server still serves the session; the
        // answer is the log-in folder, which "~" paths need anyway.
        const WaitResult wait = askLoginFolder();
        // detachSession() empties the folder each time, so a folder here was reported by this very
        // session.
        if (!loginFolder_.empty()) return true;
        // A session that broke is closed, never kept again; a cancelled
        // worker opens nothing more.
        if (auto broken = detachSession()) CSFTPSessionPool::closeAtOnce(*broken);
        if (wait == WaitResult::cancelled) return false;
    }
}

// Takes the session out of the connector as one bundle, or answers null without one. The file
// handle is not part of it, so callers must make sure that none is open.
std::unique_ptr<CSFTPSessionPool::Session> CSFTPConfig::detachSession() {
    auto parts = std::make_unique<CSFTPSessionPool::Session>();
    auto lock = lockLibrary();
    if (!sshSession_) return nullptr;
    sftpSocket_.store(0);
    parts->socket = std::move(socket_);
    parts->ssh = std::move(sshSession_);
    parts->sftp = std::move(sftpSession_);
    parts->hostKeyHash = std::move(hostKeyHash_);
    // A moved-from string has no guaranteed content, so it is cleared explicitly.
    hostKeyHash_.clear();
    loginFolder_.clear();
    return parts;
}

void CSFTPConfig::endSession(bool reusable) {
    auto pool = sessionPool();
    // Only a session the caller calls reusable, with a pool and a login key, and on a worker that
    // is not cancelled, can be kept; the rest are closed.
    if (reusable && pool && !poolKey_.empty() && !currentCancelled()) {
        std::unique_ptr<CSFTPSessionPool::Session> parts;
        {
            auto lock = lockLibrary();
            // The check and the detaching happen under one hold of the lock, so no other thread
            // can open a handle or close the session between them.
            if (sshSession_ && sftpSession_ && !sftpHandle_) parts = detachSession();
        }
        if (parts) {
            pool->keep(poolKey_, std::move(parts));
            // Leaves the connector as closeSession() would: the next openSession() needs a fresh
            // look-up.
            setHostIPAddress(std::nullopt);
            return;
        }
    }
    closeSession();
}

int64_t CSFTPConfig::openHandle(const std::string& requested, uint64_t flags, long mode, int openType) {
    // Resolved before the call, because a "~" path may need a round trip of its own.
    const std::string path = serverPath(requested);
    WaitResult wait = WaitResult::ready;
    bool noSubsystem = false;
    const int rc = runCall(
        [&](LIBSSH2_SESSION* s) {
            if (!sftpSession_) {
                noSubsystem = true;
                return -1;
            }
            LIBSSH2_SFTP_HANDLE* handle =
                libssh2_sftp_open_ex(sftpSession_.get(), path.data(), static_cast<unsigned int>(path.size()),
                                     static_cast<unsigned long>(flags), mode, openType);
            if (handle) {
                sftpHandle_.reset(handle);
                return 0;
            }
            const int error = libssh2_session_last_errno(s);
            return error == LIBSSH2_ERROR_EAGAIN ? error : (error != 0 ? error : -1);
        },
        wait);
    // Without a session or subsystem nothing is open: that is a failure, never
    // an open handle.
    if (wait != WaitResult::ready) return fail(codeForWait(wait, TaskErrorCode::kOpenFile));
    // A refused open costs the whole session, not just the handle, because fail() closes it.
    if (rc != 0 || noSubsystem) return fail(TaskErrorCode::kOpenFile);
    return 0;
}

CSFTPConfig::WaitResult CSFTPConfig::askLoginFolder() {
    // Asks the server for the real path of ".", which in a new session is the log-in folder. One
    // of the 4096 bytes is held back from the library.
    std::vector<char> real(4096);
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            LIBSSH2_SFTP* sftp = sftpSessionLocked();
            if (!sftp) return -1;
            return libssh2_sftp_symlink_ex(sftp, ".", 1, real.data(), static_cast<unsigned int>(real.size() - 1),
                                           LIBSSH2_SFTP_REALPATH);
        },
        wait);
    // The result is the length of the path. An error or an empty path leaves the folder empty, so
    // serverPath() asks again next time.
    if (wait == WaitResult::ready && rc > 0) loginFolder_.assign(real.data(), static_cast<size_t>(rc));
    return wait;
}

std::string CSFTPConfig::serverPath(const std::string& path) {
    // Only "~" and paths starting with "~/" are expanded; "~bob/x" and "/srv/x" pass unchanged.
    if (path != "~" && path.rfind("~/", 0) != 0) return path;
    // Unanswered, the path goes as it is and fails where it is used.
    if (loginFolder_.empty()) askLoginFolder();
    if (loginFolder_.empty()) return path;
    // Covers "~" and "~/". For a longer path the first two characters are dropped: "~/docs" joins
    // "docs" to the folder.
    if (path.size() <= 2) return loginFolder_;
    return platform::TextUtils::pathByAppendingComponent(loginFolder_, path.substr(2));
}

int64_t CSFTPConfig::openRemoteDirectory(const std::string& path) {
    return openHandle(path, 0, 0, LIBSSH2_SFTP_OPENDIR);
}

int64_t CSFTPConfig::openRemoteFileWithFlag(const std::string& path, uint64_t flags) {
    // The mode 0644, read and write for the owner and read for others, matters only when the flags
    // make the server create the file.
    return openHandle(path, flags, 0644, LIBSSH2_SFTP_OPENFILE);
}

bool CSFTPConfig::closeRemoteHandle() {
    WaitResult wait = WaitResult::ready;
    const int rc = runCall(
        [&](LIBSSH2_SESSION*) {
            // With no handle open the answer is false, the same as for a failed close.
            if (!sftpHandle_) return -1;
            int answer = 0;
            closeOwned(sftpHandle_, &libssh2_sftp_close_handle, answer);
            // Would-block is passed back with the handle still owned, so runCall() closes it
            // again; a final answer has already emptied the owner.
            return answer;
        },
        wait);
    return wait == WaitResult::ready && rc == 0;
}

void CSFTPConfig::closeSessionAtOnce() {
    {
        auto lock = lockLibrary();
        // Shutting down first wakes a worker waiting in poll() and makes further traffic fail, so
        // closing does not wait for the server.
        if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
    }
    closeSession();
}

// Closes from the inside out: file handle, SFTP subsystem, SSH session, then the socket they all
// use. Parts already gone are skipped, so it may be called repeatedly or halfway through
// openSession().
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
            // Cancelling is ignored here, because a cancelled worker still has to close its
            // session.
            if (waitSocket(deadline, false) != WaitResult::ready) {
                const int64_t fd = sftpSocket_.load();
                if (fd > 0) ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            }
        }
    };
    // Each attempt answers true when its step is done.
    int answer = 0;
    step([&] { return closeOwned(sftpHandle_, &libssh2_sftp_close_handle, answer); });
    step([&] { return closeOwned(sftpSession_, &libssh2_sftp_shutdown, answer); });
    {
        // The end's notification closes from the main thread while the worker
        // may be closing the same session.
        auto lock = lockLibrary();
        loginFolder_.clear();
    }
    bool disconnected = false;
    step([&] {
        if (!sshSession_) return true;
        // Remembers that the disconnect message is done, so that when freeing the session would
        // block, the repeats only free and do not send it again.
        if (!disconnected) {
            if (libssh2_session_disconnect_ex(sshSession_.get(), SSH_DISCONNECT_BY_APPLICATION,
                                              "Normal Shutdown, Thank you for playing", "") == LIBSSH2_ERROR_EAGAIN)
                return false;
            disconnected = true;
        }
        return closeOwned(sshSession_, &libssh2_session_free, answer);
    });
    {
        auto lock = lockLibrary();
        // Zero is stored before the descriptor is closed, so a waiting thread sees the change and
        // does not go on with a number the system may give out again.
        sftpSocket_.store(0);
        socket_.reset();
        hostKeyHash_.clear();
    }
    setHostIPAddress(std::nullopt);
}
