#pragma once
#include "platform/services/OwnedHandle.h"
#include "platform/services/Ssh2Handles.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CSFTPHost;

// Logged-in SSH sessions, each with its SFTP subsystem started, that the
// connector's transfers left idle, kept for the next transfer to the same
// server under the same log-in: a queue of many small files then pays one
// key exchange and one log-in per session instead of one per file.
//
// A transfer gives its session back only when it ended with every request
// answered and no remote handle open; a session taken out belongs to that
// one transfer (one thread at a time) until it is given back or closed; a
// transfer that fails or is cancelled closes its session instead. A kept
// session is handed out only when nothing arrived on its socket meanwhile
// (a server that ended the session has sent its end) and only when the host
// key it checked at its start is still the one remembered for the server.
//
// At most `capacity` sessions are kept, the oldest closed first when a new
// one comes; each is closed after `idleSeconds` unused, on the main run
// loop's clock. Idle sessions are closed at once (nothing waits for the
// server), also on the application's exit notification and when the pool
// ends.
class CSFTPSessionPool : public std::enable_shared_from_this<CSFTPSessionPool> {
public:
    // Settings of the current owner; a capacity of 0 keeps nothing.
    struct Limits {
        size_t capacity = 4;
        double idleSeconds = 10.0;
    };
    struct LimitsSetting;
    static Limits limits();
    static void setLimits(Limits limits);

    // What an idle session is made of: the TCP socket, the SSH session over
    // it and its SFTP subsystem. Dropped, it is closed at once.
    struct Session {
        Session() = default;
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        platform::UniqueFd socket;
        platform::Ssh2Session ssh;
        platform::Ssh2Sftp sftp;
        // The hash text of the host key the session checked at its start.
        std::string hostKeyHash;
    };

    // Made observing the exit notification.
    static std::shared_ptr<CSFTPSessionPool> create();
    CSFTPSessionPool() = default;
    ~CSFTPSessionPool();
    CSFTPSessionPool(const CSFTPSessionPool&) = delete;
    CSFTPSessionPool& operator=(const CSFTPSessionPool&) = delete;

    // The identity of a log-in: the server's name as typed and its looked-up
    // address, the port, the user, how it logs in and its secrets (the key
    // file's bytes included), as one digest that holds no secret in the
    // clear. Two transfers share sessions only under the same identity.
    static std::string loginKey(const CSFTPHost& host, const std::string& address);

    // Keeps the session under the key (any thread); with no room at all it is
    // closed at once.
    void keep(const std::string& key, std::unique_ptr<Session> session);
    // The most recently kept session of the key that is still usable: quiet
    // and checked with `rememberedHostKey` (no remembered key: none is). The
    // sessions of the key passed over on the way are closed. Null when there
    // is none. Any thread.
    std::unique_ptr<Session> take(const std::string& key, const std::optional<std::string>& rememberedHostKey);
    // Closes every idle session at once.
    void closeAll();
    size_t idleCount() const;

    // Closes a session without waiting for the server: one attempt at a
    // polite end, then the socket is shut down and everything freed.
    static void closeAtOnce(Session& session);

private:
    struct Entry {
        std::string key;
        std::unique_ptr<Session> session;
        double keptAt = 0;
    };
    // Closes the sessions idle for idleSeconds (main thread) and schedules
    // the next pass while any are kept.
    void sweep();
    void scheduleSweepLocked(double delay);

    mutable std::mutex mutex_;
    std::deque<Entry> idle_;  // oldest first
    // When the next pass is due on the loop's clock; negative when none is.
    double sweepDue_ = -1;
};
