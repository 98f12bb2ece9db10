#pragma once
#include "core/CHostObject.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/Ssh2Handles.h"
#include "transfer/CSFTPSessionPool.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TransferOutcome.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CSFTPHost;
class CSFTPTask;
class CSFTPWrapper;
class CSFTPWrapperDelegate;

// The base of every SFTP operation object (list, rename, delete, make folder,
// transfer). One object carries one operation on one worker thread and owns,
// for that operation's life, one TCP connection, one SSH session over it, its
// SFTP subsystem and at most one open remote handle.
//
// Every libssh2 call on the session is made under this object's own lock,
// one call at a time: the library is safe across sessions as long as each
// session is used by one thread at a time, so sessions of different
// operations never wait for each other. The session is non-blocking
// throughout: a call that would block is repeated after waiting on the
// socket, outside the lock. Every wait has a time-out (see Timeouts) and a
// cancelled worker thread ends its waits at once.
//
// A transfer of the task centre may take an idle session of the same server
// and log-in from the connector's session pool instead of opening one, and
// give its session back there when it ends with every request answered
// (endSession).
class CSFTPConfig : public CHostResolvHostDelegate, public std::enable_shared_from_this<CSFTPConfig> {
public:
    // Posted by the application when its background time runs out: every live
    // operation closes its session.
    static constexpr const char* kExitNotificationName = "SSH2 Exit Thread!";

    // SFTP open-flag bits.
    static constexpr uint64_t kOpenRead = 1;
    static constexpr uint64_t kOpenWrite = 2;
    static constexpr uint64_t kOpenCreate = 8;
    static constexpr uint64_t kOpenTruncate = 16;

    // Network time-outs, process-wide settings. connectSeconds bounds the TCP
    // connect; replySeconds bounds every other wait for the server (handshake,
    // log-in, each read and write): a server that stays silent that long ends
    // the operation with a failure.
    struct Timeouts {
        double connectSeconds = 15.0;
        double replySeconds = 30.0;
    };
    // The time-outs, a setting of the current owner.
    struct TimeoutsSetting;
    static Timeouts timeouts();
    static void setTimeouts(Timeouts timeouts);
    // The lock of the known-hosts file, held by the current owner.
    struct KnownHostsLock;

    // Makes an operation object of class T registered for kExitNotificationName.
    template <class T>
    static std::shared_ptr<T> create() {
        auto object = std::make_shared<T>();
        object->observeExitNotification();
        return object;
    }

    CSFTPConfig();
    ~CSFTPConfig() override;
    CSFTPConfig(const CSFTPConfig&) = delete;
    CSFTPConfig& operator=(const CSFTPConfig&) = delete;

    bool isSupportUTF8() const { return isSupportUTF8_.load(); }
    void setIsSupportUTF8(bool v) { isSupportUTF8_.store(v); }
    bool isSendOpt() const { return isSendOpt_.load(); }
    void setIsSendOpt(bool v) { isSendOpt_.store(v); }
    std::shared_ptr<CSFTPTask> sftpTask() const;
    void setSftpTask(std::weak_ptr<CSFTPTask> v);
    std::shared_ptr<CSFTPWrapper> sftpWrapper() const;
    void setSftpWrapper(std::weak_ptr<CSFTPWrapper> v);
    std::weak_ptr<CSFTPWrapperDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v);
    // Descriptor of the TCP socket; 0 when there is none.
    int64_t sftpSocket() const { return sftpSocket_.load(); }
    std::optional<std::string> hostIPAddress() const;
    void setHostIPAddress(std::optional<std::string> v);
    _LIBSSH2_SESSION* sshSession() const;
    _LIBSSH2_SFTP* sftpSession() const;
    _LIBSSH2_SFTP_HANDLE* sftpHandle() const;

    // Host look-up answers (CHostObject::loadIPAddress). A found address is
    // stored and starts the task's worker thread; a failed one clears it.
    void didRecvHostIPAddress(const std::string& address) override;
    void didResolvHostFailed() override;

    // The pool a transfer takes its session from and gives it back to;
    // without one every session is opened and closed by its operation.
    void setSessionPool(std::weak_ptr<CSFTPSessionPool> pool);
    std::shared_ptr<CSFTPSessionPool> sessionPool() const;

    // Connects, checks the host key, logs in and starts SFTP. 0 when ready;
    // -1 with the task's error code set (see the codes above; none when the
    // server gave no list of methods) and everything closed. With a session
    // pool, an idle session of the same log-in that still answers is taken
    // instead; one that does not is closed and never handed out again.
    int64_t openSession();
    // The end of a transfer's session: with `reusable` (the run ended with
    // every request answered) and a pool, a session with no remote handle
    // open goes back to the pool; otherwise, or when the worker was
    // cancelled, it is closed as closeSession does.
    void endSession(bool reusable);
    // 0 when sftpHandle holds the open folder or file; -1 with code 12 (7 on
    // a time-out) and everything closed. A file the open creates gets 0644.
    int64_t openRemoteDirectory(const std::string& path);
    int64_t openRemoteFileWithFlag(const std::string& path, uint64_t flags);
    // Releases the handle, the SFTP subsystem, the session and the socket, in
    // that order; safe to call any number of times and from any thread.
    void closeSession();
    // As closeSession, without waiting for the server: the socket is shut
    // down first, so no step waits for an answer. The close on
    // kExitNotificationName, which runs on the main thread.
    void closeSessionAtOnce();

    // The text form of a host-key hash: each byte as two upper-case
    // hexadecimal digits followed by one blank.
    static std::string hostKeyHashText(const unsigned char* hash, size_t length);

    // The name under which the calling thread finds its keyboard-interactive
    // credentials: the worker thread's name, or an id of any other thread.
    static std::string currentThreadKey();

protected:
    void observeExitNotification();

    // How a wait ended.
    enum class WaitResult { ready, timedOut, cancelled, closed };

    // Runs call() under the connector's lock until it answers something other
    // than LIBSSH2_ERROR_EAGAIN, waiting on the socket between attempts.
    // `call` gets the live session (never null) and answers a libssh2 result.
    // When the session is gone (closed meanwhile) the answer is `closedAnswer`.
    // The wait's outcome is left in `wait` (ready when the call answered).
    int runCall(const std::function<int(_LIBSSH2_SESSION*)>& call, WaitResult& wait, int closedAnswer = -1,
                bool honourCancel = true);
    // Waits until the socket is ready for what the session waits for, at most
    // until the deadline (seconds on the steady clock).
    WaitResult waitSocket(double deadline, bool honourCancel);
    static double steadyNow();

    // Sets the error code of the task, when there still is one.
    void setTaskErrorCode(uint64_t code);
    // A time-out, a cancel or a lost session: the code to write (7 for a
    // time-out), or the given one.
    static uint64_t codeForWait(WaitResult wait, uint64_t otherwise) {
        return wait == WaitResult::timedOut ? TaskErrorCode::kTimeout : otherwise;
    }
    // True when the calling worker thread has been cancelled.
    static bool currentCancelled();

    // The path as the server takes it: "~" and "~/..." stand for the log-in
    // folder (the server's real path of ".", asked once per session), which
    // SFTP itself does not expand. Other paths are kept as they are.
    std::string serverPath(const std::string& path);

    // Lets a subclass reach the raw fields under the session's lock.
    std::unique_lock<std::recursive_mutex> lockLibrary() const;
    // The open handle; call with the lock held (inside runCall).
    _LIBSSH2_SFTP_HANDLE* sftpHandleLocked() const { return sftpHandle_.get(); }
    _LIBSSH2_SFTP* sftpSessionLocked() const { return sftpSession_.get(); }
    // Closes the open handle alone and answers whether the server confirmed
    // the close (an upload's last data is only safe then).
    bool closeRemoteHandle();
    // Cancelled when the calling worker was cancelled (the cause of a failure
    // met on the way), else failed.
    static TransferOutcome failedOrCancelled() {
        return currentCancelled() ? TransferOutcome::cancelled : TransferOutcome::failed;
    }

private:
    int64_t connectSocket(const std::string& address, uint64_t port);
    // 0 accepted, -1 refused (code set).
    int64_t checkHostKey(const std::shared_ptr<CSFTPHost>& host);
    int64_t authenticate(const std::shared_ptr<CSFTPHost>& host, const std::string& methods);
    int64_t openHandle(const std::string& path, uint64_t flags, long mode, int openType);
    int64_t fail(uint64_t code);
    // Takes a usable session of the host's log-in from the pool; false when
    // there is none (nothing changed then).
    bool takePooledSession(CSFTPSessionPool& pool, const CSFTPHost& host);
    // Asks the server's real path of "." into loginFolder_ (left empty when
    // unanswered); answers how the wait ended.
    WaitResult askLoginFolder();
    // Moves the session's parts out of this object (socket state cleared).
    std::unique_ptr<CSFTPSessionPool::Session> detachSession();
    // The log-in folder of the open session, once asked (empty before).
    std::string loginFolder_;

    std::atomic<bool> isSupportUTF8_{false};
    std::atomic<bool> isSendOpt_{false};
    std::atomic<int64_t> sftpSocket_{0};

    mutable std::mutex fieldsMutex_;
    std::weak_ptr<CSFTPTask> sftpTask_;
    std::weak_ptr<CSFTPWrapper> sftpWrapper_;
    std::weak_ptr<CSFTPWrapperDelegate> delegate_;
    std::optional<std::string> hostIPAddress_;
    std::weak_ptr<CSFTPSessionPool> sessionPool_;

    // The log-in's pool key, set by openSession (worker thread only).
    std::string poolKey_;

    // The session's lock: every libssh2 call on it and every change of the
    // fields below. sftpSocket_ mirrors socket_ for the socket waits, which
    // run without the lock.
    mutable std::recursive_mutex sessionMutex_;
    // The hash text of the session's host key, as checked at its start.
    std::string hostKeyHash_;
    platform::UniqueFd socket_;
    platform::Ssh2Session sshSession_;
    platform::Ssh2Sftp sftpSession_;
    platform::Ssh2SftpHandle sftpHandle_;
};
