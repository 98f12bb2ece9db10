#pragma once
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quilltest {

// One server started as a child process in the foreground, with its output
// appended to a log file, and stopped by its PID: SIGTERM, then SIGKILL after
// a grace period. The per-connection processes it forked are stopped and
// reaped too, so no server process outlives its fixture.
class ServerProcess {
public:
    static constexpr int kStartAttempts = 5;

    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts argv[0] (an absolute path) and waits until the child itself
    // listens on 127.0.0.1:port. False, with error() holding the reason and the
    // log's text, when it exits or does not listen within the timeout.
    bool start(const std::vector<std::string>& argv, int port, const std::string& logPath,
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Starts argv[0] like start() and waits until `ready` answers true (say,
    // a line in its log); `readiness` says what it waits for in the error
    // ("listen on port 2121").
    bool startWhen(const std::vector<std::string>& argv, const std::string& logPath, const std::function<bool()>& ready,
                   const std::string& readiness, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // Calls launch (which starts this process on `port`) with fresh free
    // loopback ports until it starts, at most `attempts` times; a failure that
    // is no port clash ends the tries at once.
    bool startOnFreePort(int& port, const std::function<bool()>& launch, int attempts = kStartAttempts);
    // Calls launch again on the port it had, for a restart: while the old
    // server's port is not yet free, waits a little and tries again.
    bool relaunchOnSamePort(const std::function<bool()>& launch, int attempts = kStartAttempts);
    // Variables ("NAME=value") added to the environment of the next start.
    void setExtraEnvironment(std::vector<std::string> variables) { extraEnvironment_ = std::move(variables); }
    // Gives the next starts the log as standard input, opened for writing,
    // instead of /dev/null: for a server that writes its fatal start-up error
    // there (vsftpd, whose standard input is the client under inetd).
    void setLogAsStandardInput(bool on) { logAsInput_ = on; }

    bool running() const;
    // Holds the listener still (SIGSTOP) or lets it go on (SIGCONT): while
    // held, a new connection is accepted by the kernel but waits for its
    // greeting, and sessions already open go on. stop() lets it go first.
    void holdListener(bool held);
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    const std::string& error() const { return error_; }
    // True when the last failed start looked like a port clash (bind refused).
    bool failedToBind() const { return failedToBind_; }

    // A loopback port that was free a moment ago (bind 127.0.0.1:0, read, close).
    static int freeLoopbackPort();
    static bool portIsFree(int port);
    // True when a connection to 127.0.0.1:port is accepted (someone listens).
    static bool acceptsConnections(int port);
    // `count` consecutive free ports at a random base in 40000-60000 (for
    // passive data ports); {0, 0} when none was found.
    static std::pair<int, int> freePortRange(int count);
    // True when `pid` owns a socket listening on 127.0.0.1:port (or 0.0.0.0:port).
    static bool processListensOn(pid_t pid, int port);
    // The PIDs of every live process below `pid`, children first.
    static std::vector<pid_t> descendantsOf(pid_t pid);

    // Runs a tool to completion with `input` on its standard input; its
    // standard output and error go to `output`. True when it exits with 0.
    static bool runTool(const std::vector<std::string>& argv, std::string* output = nullptr,
                        const std::string& input = {});
    // Why a server with this binary cannot run here (missing binary, not root),
    // or nothing when it can.
    static std::optional<std::string> missingPrerequisite(const std::string& binary);

    // Checks that a server with this binary can run here and that the test
    // user exists, then makes the server's own temporary folder, open for
    // reading (0755) so the test user reaches its files below it. The folder,
    // or "" with the reason in `error`.
    static std::string makeServerFolder(const std::string& binary, const std::string& prefix, std::string* error);
    // Writes root/relative (folders made as needed); every folder made below
    // root and the file belong to the test user.
    static bool writeTestUserFile(const std::string& root, const std::string& relative, const std::string& bytes);

    static std::string readFile(const std::string& path);
    static bool writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);

private:
    void reap(pid_t pid, std::chrono::milliseconds grace);

    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
    std::vector<std::string> extraEnvironment_;
    std::string error_;
    bool failedToBind_ = false;
    bool logAsInput_ = false;
};

}  // namespace quilltest

// Starts a server fixture in a test body or SetUp. Run by hand without the
// setup (binary missing, not root) the test is skipped; under CI, or when the
// server is there but fails to start, the test fails with the server's log.
// The expression is evaluated once: a fixture's maker that replaces its server
// at each call would otherwise answer the error of a fresh, unstarted one.
#define QUILL_START_SERVER(server)                                                        \
    do {                                                                                  \
        auto&& quillServer_ = (server);                                                   \
        if (auto quillMissing_ = quillServer_.missingPrerequisite();                      \
            quillMissing_ && !::quilltest::underCI())                                     \
            GTEST_SKIP() << *quillMissing_;                                               \
        ASSERT_TRUE(quillServer_.start()) << quillServer_.error();                        \
    } while (0)
