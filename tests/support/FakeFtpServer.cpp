/*
 * Plays a scripted FTP server on the loopback address, with one thread accepting connections and
 * one more per control connection. A session reads command lines, records them, applies any
 * matching stall, and then sends a scripted reply or a built-in one, opening a data connection for
 * listings and transfers. Tests set the script and read back commands and uploads from their own
 * thread, so that state is guarded by the server's mutex. Socket waits run in short polls that
 * check the stop flag, and timed or held waits sleep on a condition variable, so stop() can wake
 * and join every thread.
 */
#include "FakeFtpServer.h"

#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quilltest {
namespace {

// The longest a socket wait goes on before looking at the stop flag again, and so roughly how long
// stop() may wait for an idle connection.
constexpr int kPollMs = 50;
// How long a transfer waits for the client to connect to the passive port before it answers 425.
constexpr auto kDataAcceptTimeout = std::chrono::seconds(10);

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == upper(prefix);
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern
    // cannot loop forever.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The caller owns the returned descriptor and must close it; a negative value means that listening
// failed.
int listenLoopback(int* port) { return LoopbackSocket::listen(port).release(); }

// Sends everything, giving up when the server stops while the peer does not read.
bool sendAll(int fd, std::string_view bytes, const std::atomic<bool>& stopping) {
    while (!bytes.empty()) {
        pollfd p{fd, POLLOUT, 0};
        // The stop flag is looked at only when the socket cannot take more within one poll, so a
        // peer that keeps reading still gets all the bytes.
        if (poll(&p, 1, kPollMs) <= 0) {
            if (stopping) return false;
            continue;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process. MSG_DONTWAIT keeps a large send from blocking past the stop
        // check; a partial send is finished by the next round.
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Joins a path argument to the session's folder; "" is the start folder.
std::string resolve(const std::string& cwd, std::string arg) {
    // A leading slash drops the current folder. From "a/b", "../c" gives "a/c" and "/x//y/." gives
    // "x/y". The result has no slash at either end, which is the key form used for files, listings
    // and uploads.
    std::string joined = !arg.empty() && arg[0] == '/' ? arg.substr(1) : (cwd.empty() ? arg : cwd + "/" + arg);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        std::string part = joined.substr(start, slash - start);
        if (part == "..") {
            // Going up from the start folder stays there.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

}  // namespace

// One control connection: reads command lines and answers them from the script.
class FakeFtpServer::Session {
public:
    // The session owns the control descriptor from here on and closes it in its destructor.
    Session(FakeFtpServer& server, int fd) : server_(server), fd_(fd) {}
    ~Session() {
        closeData();
        if (fd_ >= 0) close(fd_);
    }

    void run() {
        std::string greeting;
        {
            std::lock_guard<std::mutex> lock(server_.mutex_);
            greeting = server_.greeting_;
        }
        // The greeting goes through reply(), so it can contain split marks as well.
        if (!reply(greeting)) return;
        std::string line;
        while (fd_ >= 0 && readLine(line)) {
            if (!handle(line)) break;
        }
        // Only a client whose QUIT was answered can be kept waiting. This wait ends with the
        // server's stop and not with release(), and the connection closes once run() returns and
        // the session is destroyed.
        if (!quitAnswered_) return;
        std::unique_lock<std::mutex> lock(server_.mutex_);
        if (server_.keepOpenAfterQuit_) server_.wake_.wait(lock, [this] { return server_.stopping_.load(); });
    }

private:
    bool readLine(std::string& line) {
        for (;;) {
            // Input left over from an earlier read is used first, so several commands arriving in
            // one packet are handled one by one. Lines may end in CRLF or a bare LF.
            size_t nl = input_.find('\n');
            if (nl != std::string::npos) {
                line = input_.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                input_.erase(0, nl + 1);
                return true;
            }
            pollfd p{fd_, POLLIN, 0};
            int r = poll(&p, 1, kPollMs);
            if (server_.stopping_) return false;
            if (r <= 0) continue;
            char buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            input_.append(buf, static_cast<size_t>(n));
            std::lock_guard<std::mutex> lock(server_.mutex_);
            // The raw bytes are recorded as they arrive, line ends included, before they are split
            // into commands.
            server_.controlBytes_.append(buf, static_cast<size_t>(n));
        }
    }

    // Sends a reply, in parts at each split mark, with the line end completed.
    bool reply(std::string text) {
        // "220 hi" gets a CRLF added, while text that already ends in one stays as it is.
        // Multi-line replies must bring their own inner line ends.
        if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
        const std::string mark(kSplit);
        size_t from = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
            // The mark itself is not sent. The client receives the part before it, then nothing
            // for the length of the pause, which makes it deal with a reply cut in two.
            if (!sendAll(fd_, std::string_view(text).substr(from, at - from), server_.stopping_)) return false;
            if (!server_.pause(server_.currentPause())) return false;
            from = at + mark.size();
        }
        return sendAll(fd_, std::string_view(text).substr(from), server_.stopping_);
    }

    // Returns false when the session should end: after QUIT, on a failed send, or when the server
    // stops.
    bool handle(const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(server_.mutex_);
            // Recorded before the stall, so a test can see that a command has arrived while its
            // reply is still held back.
            server_.commands_.push_back(line);
        }
        if (auto stall = server_.stallFor(line)) {
            // A stall without a duration lasts until release() or stop().
            if (!server_.pause(stall->duration)) return false;
        }
        const size_t space = line.find(' ');
        const std::string verb = upper(line.substr(0, space));
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        const bool dataCommand = verb == "LIST" || verb == "NLST" || verb == "MLSD" || verb == "RETR" ||
                                 verb == "STOR" || verb == "APPE";

        // Taking the reply uses up one of its turns, so this must happen only once per command.
        std::optional<std::string> scripted = server_.takeReply(line);
        if (verb == "PASV" || verb == "EPSV") {
            // The listener is opened even when the reply is scripted, so that a script can name
            // the real port through the placeholders.
            if (!openPassive()) return reply("425 Cannot open a data listener.");
            std::string text = scripted ? *scripted
                               : verb == "PASV"
                                   ? "227 Entering Passive Mode (127,0,0,1,{p1},{p2})."
                                   : "229 Entering Extended Passive Mode (|||{port}|)";
            replaceAll(text, "{port}", std::to_string(dataPort_));
            // The port is sent as two bytes: 50000 gives 195 and 80, since 195 * 256 + 80 = 50000.
            replaceAll(text, "{p1}", std::to_string(dataPort_ / 256));
            replaceAll(text, "{p2}", std::to_string(dataPort_ % 256));
            return reply(text);
        }
        // For a data command, a scripted reply starting with '1' is only the opening line and the
        // transfer still runs. Any other scripted reply is final: "550 ..." to RETR sends no data.
        // It also skips the built-in handling, so a scripted CWD leaves the current folder alone
        // and a scripted REST sets no offset.
        if (scripted && !(dataCommand && !scripted->empty() && (*scripted)[0] == '1')) {
            bool ok = reply(*scripted);
            if (verb == "QUIT") {
                quitAnswered_ = ok;
                return false;
            }
            return ok;
        }
        if (dataCommand) return transfer(verb, arg, scripted);
        const bool ok = reply(defaultReply(verb, arg));
        if (verb == "QUIT") quitAnswered_ = ok;
        return ok && verb != "QUIT";
    }

    std::string defaultReply(const std::string& verb, const std::string& arg) {
        if (verb == "USER") return "331 Please specify the password.";
        if (verb == "PASS") return "230 Login successful.";
        if (verb == "SYST") return "215 UNIX Type: L8";
        if (verb == "FEAT") return "211-Features:\r\n SIZE\r\n MDTM\r\n REST STREAM\r\n EPSV\r\n UTF8\r\n211 End";
        if (verb == "PWD") return "257 \"/" + cwd_ + "\" is the current directory";
        if (verb == "CWD") {
            // Any folder is accepted without checking that something exists there.
            cwd_ = resolve(cwd_, arg);
            return "250 Directory successfully changed.";
        }
        if (verb == "CDUP") {
            cwd_ = resolve(cwd_, "..");
            return "250 Directory successfully changed.";
        }
        if (verb == "TYPE") return "200 Type set.";
        if (verb == "OPTS" || verb == "NOOP") return "200 OK.";
        if (verb == "REST") {
            // Text that is not a number gives 0. The offset is kept for the next transfer.
            rest_ = std::strtoull(arg.c_str(), nullptr, 10);
            return "350 Restart position accepted (" + std::to_string(rest_) + ").";
        }
        if (verb == "SIZE" || verb == "MDTM") {
            std::lock_guard<std::mutex> lock(server_.mutex_);
            auto it = server_.files_.find(resolve(cwd_, arg));
            if (it == server_.files_.end()) return "550 Could not get file information.";
            return verb == "SIZE" ? "213 " + std::to_string(it->second.size()) : "213 20240102030405";
        }
        if (verb == "QUIT") return "221 Goodbye.";
        return "502 Command not implemented.";
    }

    bool openPassive() {
        // A second PASV or EPSV replaces a listener that was not used.
        closeData();
        dataListen_ = listenLoopback(&dataPort_);
        return dataListen_ >= 0;
    }

    void closeData() {
        if (dataListen_ >= 0) close(dataListen_);
        // Marks the listener as gone, so that a repeated call does nothing.
        dataListen_ = -1;
    }

    int acceptData() {
        const auto deadline = std::chrono::steady_clock::now() + kDataAcceptTimeout;
        while (dataListen_ >= 0 && !server_.stopping_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{dataListen_, POLLIN, 0};
            if (poll(&p, 1, kPollMs) > 0) {
                int fd = accept4(dataListen_, nullptr, nullptr, SOCK_CLOEXEC);
                // One listener serves one data connection, so the client has to send PASV or EPSV
                // again before its next transfer.
                closeData();
                return fd;
            }
        }
        return -1;
    }

    bool transfer(const std::string& verb, const std::string& arg, const std::optional<std::string>& preliminary) {
        const bool upload = verb == "STOR" || verb == "APPE";
        // For listings, an argument starting with a dash is taken as options, so "LIST -a" lists
        // the current folder.
        const std::string path = resolve(cwd_, verb == "LIST" || verb == "NLST" || verb == "MLSD"
                                                   ? (arg.rfind("-", 0) == 0 ? "" : arg)
                                                   : arg);
        std::string bytes;
        DataPlan plan;
        {
            std::lock_guard<std::mutex> lock(server_.mutex_);
            // The plan is copied, so a change made by the test during a transfer affects only
            // later ones.
            plan = server_.plan_;
            if (verb == "RETR") {
                auto it = server_.files_.find(path);
                if (it == server_.files_.end()) return reply("550 Failed to open file.");
                // With a 10-byte file, an offset of 4 sends the last 6 bytes. The clamp turns an
                // offset of 20 into an empty transfer, where substr would otherwise throw.
                bytes = it->second.substr(std::min<size_t>(rest_, it->second.size()));
            } else if (!upload) {
                auto it = server_.listings_.find(path);
                // A folder without its own listing falls back to the one set for the start folder,
                // and to an empty listing if there is none.
                if (it == server_.listings_.end()) it = server_.listings_.find("");
                bytes = it == server_.listings_.end() ? "" : it->second;
            }
        }
        // The offset is used up here, so a later RETR without REST starts at byte 0.
        rest_ = 0;
        if (dataListen_ < 0) return reply("425 Use PASV or EPSV first.");
        std::string opening = preliminary ? *preliminary
                              : verb == "RETR"
                                  ? "150 Opening BINARY mode data connection for " + arg + " (" +
                                        std::to_string(bytes.size()) + " bytes)."
                                  : upload ? "150 Ok to send data." : "150 Here comes the directory listing.";
        // Sent before the accept because a client may wait for it before connecting. One that
        // connected earlier is already queued on the listener.
        if (!reply(opening)) return false;
        int data = acceptData();
        if (data < 0) return reply("425 Failed to establish connection.");

        bool dropped = false;
        if (upload) {
            std::string received;
            char buf[16384];
            for (;;) {
                size_t room = sizeof buf;
                // Caps each read so that received cannot grow past the limit. With dropAfter at
                // 20000, the first read takes at most 16384 bytes, leaving 3616.
                if (plan.dropAfter) room = std::min(room, *plan.dropAfter - received.size());
                // Reaching the limit counts as a drop even if the client had nothing more to send.
                if (room == 0) {
                    dropped = true;
                    break;
                }
                pollfd p{data, POLLIN, 0};
                if (poll(&p, 1, kPollMs) <= 0) {
                    if (server_.stopping_) break;
                    continue;
                }
                ssize_t n = recv(data, buf, room, 0);
                // The client ends an upload by closing its side of the data connection, which
                // shows up as a read of zero bytes.
                if (n <= 0) break;
                received.append(buf, static_cast<size_t>(n));
            }
            bool held = false;
            {
                std::lock_guard<std::mutex> lock(server_.mutex_);
                std::string& stored = server_.uploads_[path];
                // APPE adds to what an earlier upload to this path left, and STOR replaces it.
                // Uploads are kept apart from the served files, so RETR and SIZE do not see them.
                stored = verb == "APPE" ? stored + received : received;
                const auto& ends = server_.heldUploadEnds_;
                held = !dropped && std::find(ends.begin(), ends.end(), path) != ends.end();
            }
            // The bytes are already stored but the final reply is not sent, so a test can check
            // the state in between. The wait runs without the lock from the block above, as
            // pause() takes it itself.
            if (held && !server_.pause(std::nullopt)) {
                close(data);
                return false;
            }
        } else {
            std::string_view rest(bytes);
            // Unlike an upload, a download of exactly dropAfter bytes is complete and not treated
            // as dropped.
            if (plan.dropAfter && *plan.dropAfter < rest.size()) {
                rest = rest.substr(0, *plan.dropAfter);
                dropped = true;
            }
            // The split applies to what the drop left over: 100 bytes with dropAfter 40 and
            // splitAt 10 send 10, pause, send 30, and then count as dropped.
            if (plan.splitAt && *plan.splitAt < rest.size()) {
                sendAll(data, rest.substr(0, *plan.splitAt), server_.stopping_);
                if (!server_.pause(server_.currentPause())) {
                    close(data);
                    return false;
                }
                rest.remove_prefix(*plan.splitAt);
            }
            sendAll(data, rest, server_.stopping_);
        }
        // Closed before the final reply, since the end of the data stream is what tells a
        // downloading client that no more bytes follow.
        close(data);
        if (dropped && plan.dropControl) {
            close(fd_);
            // Ends the loop in run() and keeps the destructor from closing the same descriptor
            // twice. The client sees the control connection close with no final reply.
            fd_ = -1;
            return false;
        }
        return reply(dropped ? "426 Connection closed; transfer aborted." : "226 Transfer complete.");
    }

    // The session answered QUIT.
    bool quitAnswered_ = false;
    FakeFtpServer& server_;
    int fd_;
    // Bytes received but not yet taken as a line.
    std::string input_;
    std::string cwd_;
    uint64_t rest_ = 0;
    // -1 while no passive listener is open.
    int dataListen_ = -1;
    int dataPort_ = 0;
};

FakeFtpServer::FakeFtpServer() = default;

// The threads use this object, so they must be joined before its members go.
FakeFtpServer::~FakeFtpServer() { stop(); }

std::string FakeFtpServer::url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

bool FakeFtpServer::start() {
    // Ends an earlier run first, so the stop flag is cleared only when no old thread can still be
    // waiting for it.
    stop();
    stopping_ = false;
    listenFd_ = listenLoopback(&port_);
    if (listenFd_ < 0) {
        error_ = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FakeFtpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);  // no pause may miss the wake-up
        stopping_ = true;
    }
    wake_.notify_all();
    // The accept thread is joined first because it is the one that adds to sessions_; after that
    // the list can be walked without a lock. The listening socket is closed last, when nothing
    // polls it any more. A second call finds nothing to join or close.
    if (acceptThread_.joinable()) acceptThread_.join();
    for (auto& t : sessions_)
        if (t.joinable()) t.join();
    sessions_.clear();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
}

void FakeFtpServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        // The session lives on its thread's stack and closes fd when it ends. Finished threads
        // stay in the list until stop() joins them.
        sessions_.emplace_back([this, fd] { Session(*this, fd).run(); });
    }
}

void FakeFtpServer::setGreeting(const std::string& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = reply;
}

void FakeFtpServer::setReply(const std::string& prefix, const std::string& reply, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A positive times is the number of commands the reply answers, a negative one sets no limit,
    // and 0 matches nothing.
    replies_.push_back({prefix, reply, times});
}

void FakeFtpServer::setListing(const std::string& bytes, const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Keys are normalized the same way as command arguments, so "/pub/" and "pub" name the same
    // folder.
    listings_[resolve("", folder)] = bytes;
}

void FakeFtpServer::setFile(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[resolve("", path)] = bytes;
}

void FakeFtpServer::setDataPlan(const DataPlan& plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    plan_ = plan;
}

void FakeFtpServer::setPause(std::chrono::milliseconds pause) {
    std::lock_guard<std::mutex> lock(mutex_);
    pause_ = pause;
}

void FakeFtpServer::stallOn(const std::string& prefix, std::optional<std::chrono::milliseconds> duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalls_.push_back({prefix, duration});
    // Clears an earlier release, which would otherwise let the new stall pass at once.
    released_ = false;
}

void FakeFtpServer::setKeepOpenAfterQuit(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepOpenAfterQuit_ = keep;
}

void FakeFtpServer::holdUploadEnd(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    heldUploadEnds_.push_back(resolve("", path));
    released_ = false;
}

void FakeFtpServer::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag stays set, so later pauses, timed ones included, return at once until stallOn()
        // or holdUploadEnd() clears it.
        released_ = true;
    }
    wake_.notify_all();
}

std::chrono::milliseconds FakeFtpServer::currentPause() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pause_;
}

// Waits for the given time, or without limit when there is none, and returns early on release or
// stop. The result is false only if the server is stopping, which callers take as the sign to end
// the session. The caller must not hold mutex_.
bool FakeFtpServer::pause(std::optional<std::chrono::milliseconds> duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto done = [this] { return released_ || stopping_.load(); };
    if (duration)
        wake_.wait_for(lock, *duration, done);
    else
        wake_.wait(lock, done);
    return !stopping_;
}

// With replies set for "RETR" and "RETR b.txt", the command "RETR b.txt" gets the second and "RETR
// c.txt" the first.
std::optional<std::string> FakeFtpServer::takeReply(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto best = replies_.end();
    for (auto it = replies_.begin(); it != replies_.end(); ++it)
        if (it->times != 0 && startsWithNoCase(command, it->prefix) &&
            (best == replies_.end() || it->prefix.size() >= best->prefix.size()))
            best = it;  // the longest prefix; among equals, the latest set
    if (best == replies_.end()) return std::nullopt;
    // Copied first, because erasing a used-up reply invalidates best.
    std::string reply = best->reply;
    if (best->times > 0 && --best->times == 0) replies_.erase(best);
    return reply;
}

std::optional<FakeFtpServer::Stall> FakeFtpServer::stallFor(const std::string& command) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first matching stall in the order they were set wins, whatever its prefix length. Stalls
    // are not used up, so each later match is looked up again.
    for (const auto& s : stalls_)
        if (startsWithNoCase(command, s.prefix)) return s;
    return std::nullopt;
}

std::vector<std::string> FakeFtpServer::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::string FakeFtpServer::controlBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controlBytes_;
}

bool FakeFtpServer::received(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(commands_.begin(), commands_.end(),
                       [&](const std::string& c) { return startsWithNoCase(c, prefix); });
}

std::optional<std::string> FakeFtpServer::uploaded(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uploads_.find(resolve("", path));
    // No value means that nothing was stored for this path, while an upload without bytes gives an
    // empty string.
    if (it == uploads_.end()) return std::nullopt;
    return it->second;
}

}  // namespace quilltest
