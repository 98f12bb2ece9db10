/*
 * Spawns servers and tools as child processes, decides when a server is ready, and ends it
 * together with the processes below it. start() passes a listening check to startWhen(), which
 * spawns the child and polls until it is ready, exits or runs out of time; stop() signals the
 * whole process tree and reaps it. The process-wide set of spawned PIDs, under its mutex, keeps
 * the orphan sweep from taking the exit status of a child that other code still waits for.
 * Listening sockets and process trees are read from /proc, so this works on Linux only.
 */
#include "ServerProcess.h"

#include "LoopbackSocket.h"

#include "TestContainer.h"
#include "TestUser.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace quilltest {
namespace {

using Clock = std::chrono::steady_clock;

// Orphans of a stopped server (its per-connection processes) are re-parented
// to this process, so they can be reaped instead of lingering as zombies.
void becomeSubreaper() {
    // The subreaper setting belongs to the whole process, so one call serves all servers and
    // threads.
    static std::once_flag once;
    std::call_once(once, [] { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
}

// Children this process spawned itself and waits for by PID; every other
// child is an orphan re-parented here and may be reaped by the sweep.
std::mutex spawnedMutex;
std::set<pid_t> spawned;

// Called once the PID has been waited for. The kernel may then give the number to another process,
// and a stale entry would make the sweep pass over an orphan that got it.
void forget(pid_t pid) {
    std::lock_guard<std::mutex> lock(spawnedMutex);
    spawned.erase(pid);
}

// Reaps orphaned per-connection processes that ended while their server ran
// and were re-parented to this process.
void reapOrphans() {
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (!proc) return;
    std::vector<pid_t> zombies;
    while (dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string stat = ServerProcess::readFile(std::string("/proc/") + entry->d_name + "/stat");
        // The command name stands in parentheses and may hold a ")" itself, so the last one ends
        // it: "812 (a) b) Z 700" leaves state Z and parent 700.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (state == "Z" && parent == self) zombies.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    closedir(proc);
    // Spawning code holds this lock from the spawn until the PID is in the set. A child that ended
    // at once and was seen as a zombie above is therefore already listed when the check below
    // runs.
    std::lock_guard<std::mutex> lock(spawnedMutex);
    for (pid_t z : zombies) {
        if (spawned.count(z)) continue;
        int status = 0;
        // WNOHANG keeps the sweep from blocking if the PID has changed hands since the scan.
        waitpid(z, &status, WNOHANG);
    }
}

// The pointers refer to the strings in argv, which must stay alive and unchanged until the spawn
// call returns. The null pointer at the end is how exec finds the end of the list.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Default signal dispositions and an empty mask for the child: ignored
// signals (SIGPIPE) would otherwise survive exec.
struct SpawnAttributes {
    posix_spawnattr_t attr;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "stopped";
}

// Gives the socket inodes that listen on the port over IPv4, for processListensOn() to match with
// a process. An IPv6 socket is listed in another table and is not found.
std::set<std::string> listeningInodes(int port) {
    std::set<std::string> inodes;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // header
    char wanted[8];
    // The table writes ports as four uppercase hex digits: 2121 becomes "0849".
    std::snprintf(wanted, sizeof wanted, "%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, txrx, tr, retr, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> txrx >> tr >> retr >> uid >> timeout >> inode;
        auto colon = local.find(':');
        // State 0A is LISTEN; connections of the same port have other states and must not count.
        if (colon == std::string::npos || state != "0A") continue;
        std::string addr = local.substr(0, colon), p = local.substr(colon + 1);
        if (p == wanted && (addr == "0100007F" || addr == "00000000")) inodes.insert(inode);
    }
    return inodes;
}

// Calls bind or connect with a fresh socket on 127.0.0.1:port; true when it succeeded.
bool onLoopbackPort(int port, int (*call)(int, const sockaddr*, socklen_t)) {
    // The socket is closed again before the answer is returned, so a successful bind does not keep
    // the port and a successful connect leaves no open connection here.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr = LoopbackSocket::address(port);
    bool done = call(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return done;
}

}  // namespace

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::vector<std::string>& argv, int port, const std::string& logPath,
                          std::chrono::milliseconds timeout) {
    // Stops the old server before port_ changes; the second stop() in startWhen() then finds no
    // process and returns.
    stop();
    port_ = port;
    return startWhen(
        argv, logPath, [this, port] { return processListensOn(pid_, port); },
        "listen on port " + std::to_string(port), timeout);
}

bool ServerProcess::startWhen(const std::vector<std::string>& argv, const std::string& logPath,
                              const std::function<bool()>& ready, const std::string& readiness,
                              std::chrono::milliseconds timeout) {
    stop();
    error_.clear();
    failedToBind_ = false;
    logPath_ = logPath;
    if (argv.empty()) {
        error_ = "no program to start";
        return false;
    }
    becomeSubreaper();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added: descriptor 1 must be the log
    // before it is copied to 2, and to 0 when asked for.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (logAsInput_)
        posix_spawn_file_actions_adddup2(&actions, 1, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no test socket leaks into the server
    SpawnAttributes attributes;
    auto args = argvPointers(argv);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    auto envp = argvPointers(environment);
    pid_t child = -1;
    // Held across the spawn and the insert, so that reapOrphans() cannot see the child without its
    // entry.
    std::unique_lock<std::mutex> spawnLock(spawnedMutex);
    int rc = posix_spawn(&child, argv[0].c_str(), &actions, &attributes.attr, args.data(), envp.data());
    if (rc == 0) spawned.insert(child);
    spawnLock.unlock();
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report it through errno.
    if (rc != 0) {
        error_ = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    pid_ = child;

    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        // The exit is tested before readiness, so a server that dies early is reported with its
        // status and log at once, without waiting for the timeout.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            forget(pid_);
            pid_ = -1;
            std::string log = readFile(logPath);
            // The log is the only sign of why the server ended; startOnFreePort() and
            // relaunchOnSamePort() try again only when this is true.
            failedToBind_ = log.find("bind") != std::string::npos || log.find("Address already in use") != std::string::npos;
            error_ = argv[0] + " " + describeStatus(status) + " before it could " + readiness + "; its log:\n" + log;
            return false;
        }
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read before stop(), so the error shows what the server wrote while it was awaited, not its
    // shutdown messages. failedToBind_ stays false here, so a timeout is not tried again.
    std::string log = readFile(logPath);
    stop();
    error_ = argv[0] + " did not " + readiness + " in time; its log:\n" + log;
    return false;
}

// Waits up to the grace period for the process to end, then sends SIGKILL and waits at most two
// seconds more. It sends no SIGTERM; stop() has done that.
void ServerProcess::reap(pid_t pid, std::chrono::milliseconds grace) {
    auto gone = [pid] {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        // Not our child (not yet re-parented, or already reaped elsewhere).
        return r < 0 && errno == ECHILD && kill(pid, 0) != 0;
    };
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        if (gone()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    const auto hardDeadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < hardDeadline) {
        if (gone()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ServerProcess::startOnFreePort(int& port, const std::function<bool()>& launch, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Another process can take the port between this probe and the server's own bind, which is
        // why a clash leads to a new port. The caller's variable must be set before launch() reads
        // it.
        port = freeLoopbackPort();
        if (launch()) return true;
        if (!failedToBind()) return false;  // a real failure, not a port clash
    }
    return false;
}

bool ServerProcess::relaunchOnSamePort(const std::function<bool()>& launch, int attempts) {
    // The same port: a client must find the changed server where it was.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (launch()) return true;
        if (!failedToBind()) return false;
        // With the default five attempts the pauses add up to one second at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

void ServerProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    // Listed before any signal: once the server ends, its children get a new parent and can no
    // longer be found from pid_.
    std::vector<pid_t> below = descendantsOf(pid_);
    // A process held by SIGSTOP does not act on SIGTERM until it is continued.
    holdListener(false);
    kill(pid_, SIGTERM);
    for (pid_t d : below) kill(d, SIGTERM);
    reap(pid_, grace);
    // Dropped from the set only after the wait, so a sweep in another thread cannot reap the
    // server first.
    forget(pid_);
    // Each descendant gets the full grace period of its own, so a stubborn tree can take longer
    // than one.
    for (pid_t d : below) reap(d, grace);
    // Takes the per-connection processes that ended earlier and so were not waited for above.
    reapOrphans();
    pid_ = -1;
}

bool ServerProcess::running() const { return pid_ > 0 && kill(pid_, 0) == 0; }

void ServerProcess::holdListener(bool held) {
    if (pid_ > 0) kill(pid_, held ? SIGSTOP : SIGCONT);
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The result
// is 0 when a call fails.
int ServerProcess::freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr = LoopbackSocket::address(0);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// The bind goes without SO_REUSEADDR, so a port with lingering closed connections counts as taken
// too.
bool ServerProcess::portIsFree(int port) { return onLoopbackPort(port, ::bind); }

bool ServerProcess::acceptsConnections(int port) { return onLoopbackPort(port, ::connect); }

std::pair<int, int> ServerProcess::freePortRange(int count) {
    // Ranges are taken outside the system's range of ports for outgoing
    // connections: there, the many short connections of parallel tests (and
    // their lingering ends) leave few runs of free ports on a busy machine.
    int ephemeralLow = 32768, ephemeralHigh = 60999;
    {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        int low = 0, high = 0;
        if (range >> low >> high && low > 0 && high >= low) {
            ephemeralLow = low;
            ephemeralHigh = high;
        }
    }
    std::vector<std::pair<int, int>> zones;
    // A zone is used only if it has room for about eight ranges. With count 10 and the default
    // limits, 4536 ports above and 22768 below both pass, giving 61000-65535 and 10000-32767,
    // which the attempts take in turn.
    if (65535 - ephemeralHigh >= count * 8) zones.emplace_back(ephemeralHigh + 1, 65535);
    if (ephemeralLow - 10000 >= count * 8) zones.emplace_back(10000, ephemeralLow - 1);
    // Reached when the outgoing range leaves too little on both sides; then any unprivileged port
    // will do.
    if (zones.empty()) zones.emplace_back(1024, 65535);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const auto& [low, high] = zones[attempt % zones.size()];
        // The highest base still leaves room for the whole range: up to 65535 with count 10 it is
        // 65526, which ends exactly at 65535.
        std::uniform_int_distribution<int> base(low, high - count + 1);
        const int first = base(random);
        bool allFree = true;
        // Each port is released again after its probe, so the range is found free but not
        // reserved.
        for (int p = first; p < first + count && allFree; ++p) allFree = portIsFree(p);
        if (allFree) return {first, first + count - 1};
    }
    return {0, 0};
}

bool ServerProcess::processListensOn(pid_t pid, int port) {
    auto inodes = listeningInodes(port);
    if (inodes.empty()) return false;
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fdDir.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        char target[128];
        std::string link = fdDir + "/" + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        // readlink adds no terminator; the buffer was offered one byte short to leave room for it.
        target[n] = '\0';
        std::string t(target);
        // Cuts the number out of the link text: "socket:[48213]" has 14 characters, so 5 are taken
        // from position 8. The links of files and pipes fail the prefix test.
        if (t.rfind("socket:[", 0) == 0 && inodes.count(t.substr(8, t.size() - 9))) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Reads the parent of each process in /proc once, then walks down from root. Root itself is not in
// the result: if 100 has the children 101 and 102, and 102 has 103, the answer is 101, 102, 103.
std::vector<pid_t> ServerProcess::descendantsOf(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return {};
    while (dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string stat = readFile(std::string("/proc/") + entry->d_name + "/stat");
        auto close = stat.rfind(')');  // the command name may hold spaces and parentheses
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    closedir(proc);
    std::vector<pid_t> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        auto [from, to] = children.equal_range(p);
        for (auto it = from; it != to; ++it) {
            out.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return out;
}

bool ServerProcess::runTool(const std::vector<std::string>& argv, std::string* output, const std::string& input) {
    if (argv.empty()) return false;
    int in[2], out[2];
    // Close-on-exec keeps these pipe ends out of children that other threads start meanwhile; the
    // copies made at 0, 1 and 2 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    SpawnAttributes attributes;
    auto args = argvPointers(argv);
    pid_t child = -1;
    // Held until the tool is spawned and remembered, so a sweep cannot take its PID.
    std::unique_lock<std::mutex> spawnLock(spawnedMutex);
    // Unlike startWhen(), this looks the name up in PATH, so a tool can be given without its
    // folder.
    int rc = posix_spawnp(&child, argv[0].c_str(), &actions, &attributes.attr, args.data(), environ);
    if (rc == 0) spawned.insert(child);
    spawnLock.unlock();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // The parent's copy of the write end must go, or the read loop below would never reach the end
    // of the output.
    close(out[1]);
    if (rc == 0 && !input.empty()) {
        // Our own SIGPIPE must not end the test if the tool exits early.
        struct sigaction ignore {}, previous{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        [[maybe_unused]] ssize_t w = write(in[1], input.data(), input.size());
        sigaction(SIGPIPE, &previous, nullptr);
    }
    // Gives the tool the end of its input; one that reads to the end would otherwise wait forever.
    close(in[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // Output is drained before the wait, since a tool that fills the pipe blocks and would never
    // exit. After a failed spawn no write end is open and the loop ends at once.
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    if (output) *output = text;
    if (rc != 0) {
        if (output) *output = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again, so that status is filled in
    // before it is read.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    forget(child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> ServerProcess::missingPrerequisite(const std::string& binary) {
    if (access(binary.c_str(), X_OK) != 0) return binary + " is not installed (run scripts/setup)";
    if (geteuid() != 0) return "starting " + binary + " with a test user needs root";
    return std::nullopt;
}

std::string ServerProcess::makeServerFolder(const std::string& binary, const std::string& prefix,
                                            std::string* error) {
    // The checks come before the folder is made, so a refusal leaves nothing behind. The reason is
    // written through error without a null test, so callers must pass a string.
    if (auto missing = missingPrerequisite(binary)) {
        *error = *missing;
        return {};
    }
    if (!TestUser::ensure(error)) return {};
    std::string folder = makeTempFolder(prefix);
    if (folder.empty()) {
        *error = "cannot make a temporary folder";
        return {};
    }
    chmod(folder.c_str(), 0755);
    return folder;
}

bool ServerProcess::writeTestUserFile(const std::string& root, const std::string& relative,
                                      const std::string& bytes) {
    std::filesystem::path target = std::filesystem::path(root) / relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec || !writeFile(target.string(), bytes)) return false;
    // Goes from the file up to, but not including, root: for root /tmp/a and x/y.txt it takes
    // /tmp/a/x/y.txt, then /tmp/a/x, and stops at /tmp/a.
    for (auto p = target; p.string().size() > root.size(); p = p.parent_path())
        if (!TestUser::chownTree(p.string())) return false;
    return true;
}

// A file that cannot be opened gives an empty string. The /proc scans count on this when a process
// ends between the listing and the read.
std::string ServerProcess::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ServerProcess::writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The mode given to open is cut by the umask and ignored for an existing file; this sets it
    // exactly. With umask 022, a mode of 0666 would otherwise come out as 0644.
    fchmod(fd, mode);
    // Some file systems report a failed write only on close, so its result counts.
    return close(fd) == 0;
}

}  // namespace quilltest
