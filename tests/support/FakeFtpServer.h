#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quilltest {

// A scripted FTP server inside the test process, for the replies and faults
// no real server produces: odd greetings and replies, listing lines split
// across writes, stalls, connections dropped mid-transfer. It listens on
// 127.0.0.1 (a free port), opens a passive data listener on 127.0.0.1 for
// each PASV/EPSV, serves one thread per control connection, and records what
// it received. Plain FTP only.
//
// Default replies: USER 331, PASS 230, SYST, FEAT (SIZE MDTM REST EPSV UTF8),
// PWD, CWD 250, TYPE 200, PASV 227, EPSV 229, SIZE/MDTM of known files, REST
// 350, OPTS/NOOP 200, QUIT 221; LIST/NLST/MLSD serve the listing, RETR a
// file, STOR/APPE store the upload; anything else 502.
class FakeFtpServer {
public:
    // Put in a reply (or the greeting) to send the text before it and after it
    // in two writes, pausing between them.
    static constexpr std::string_view kSplit = "{split}";

    struct DataPlan {
        // Write the data in two parts, the first this many bytes, pausing between.
        std::optional<size_t> splitAt;
        // Close the data connection after this many bytes (sent or received)
        // and answer 426, or, with dropControl, close the control connection too.
        std::optional<size_t> dropAfter;
        bool dropControl = false;
    };

    FakeFtpServer();
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    // Same shape as the real server fixtures; nothing is ever missing here.
    std::optional<std::string> missingPrerequisite() const { return std::nullopt; }
    bool start();
    void stop();
    const std::string& error() const { return error_; }

    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    std::string url(const std::string& path = "") const;

    // --- the script (may change while a session runs)
    // Reply lines are separated by "\r\n"; a final "\r\n" is added when missing.
    void setGreeting(const std::string& reply);
    // The reply to commands starting with `prefix` (case-insensitive; the
    // longest matching prefix wins), for `times` commands or, with -1, for all.
    // It replaces the command's default handling, except that PASV and EPSV
    // still open a data listener ({port}, {p1}, {p2} in the reply become its
    // port), and a 1xx reply to a data command still runs the transfer.
    void setReply(const std::string& prefix, const std::string& reply, int times = -1);
    // The listing served for a folder ("" for the start folder, and for any
    // folder that has none of its own).
    void setListing(const std::string& bytes, const std::string& folder = "");
    // A file served by RETR and known to SIZE and MDTM; path from the start folder.
    void setFile(const std::string& path, const std::string& bytes);
    void setDataPlan(const DataPlan& plan);
    // How long a split or stall pauses by default.
    void setPause(std::chrono::milliseconds pause);
    // Stops answering commands starting with `prefix`: for `duration`, or,
    // without one, until release(); then answers as usual. Asked for after a
    // release(), stalls and pauses hold again until the next one.
    void stallOn(const std::string& prefix, std::optional<std::chrono::milliseconds> duration = std::nullopt);
    // Holds the reply that ends an upload stored under `path` (its 226):
    // the file is stored (uploaded() answers it) and the client, which has
    // sent all of it, waits for the server's word, until release().
    void holdUploadEnd(const std::string& path);
    // Ends every pause and stall under way, and those to come until the next
    // stallOn() or holdUploadEnd().
    void release();
    // After its answer to QUIT a session keeps the control connection open
    // (reading nothing more) until the server stops, as some servers do.
    void setKeepOpenAfterQuit(bool keep);

    // --- what happened
    // Every command line received, without its line end, in order.
    std::vector<std::string> commands() const;
    // Everything received on control connections, byte for byte.
    std::string controlBytes() const;
    // True when a command starting with `prefix` (case-insensitive) was received.
    bool received(const std::string& prefix) const;
    // What a STOR or APPE stored under that path, if anything.
    std::optional<std::string> uploaded(const std::string& path) const;
    int connectionCount() const { return connections_.load(); }

private:
    struct Scripted {
        std::string prefix;
        std::string reply;
        int times;
    };
    struct Stall {
        std::string prefix;
        std::optional<std::chrono::milliseconds> duration;
    };
    class Session;

    void acceptLoop();
    std::optional<std::string> takeReply(const std::string& command);
    std::optional<Stall> stallFor(const std::string& command) const;
    // Waits for `duration` (or until release()/stop() without one); false when stopping.
    bool pause(std::optional<std::chrono::milliseconds> duration);
    std::chrono::milliseconds currentPause() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string greeting_ = "220 Quillmere test server ready.";
    std::vector<Scripted> replies_;
    std::map<std::string, std::string> listings_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> uploads_;
    DataPlan plan_;
    std::chrono::milliseconds pause_{100};
    std::vector<Stall> stalls_;
    std::vector<std::string> heldUploadEnds_;
    bool released_ = false;
    bool keepOpenAfterQuit_ = false;
    std::vector<std::string> commands_;
    std::string controlBytes_;

    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    std::vector<std::thread> sessions_;
    std::string error_;
};

}  // namespace quilltest
