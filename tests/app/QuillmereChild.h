#pragma once
// Runs the quillmere executable as a child process with pipes on its standard
// input and output, for the tests of the executable.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quilltest {

// Path of the built executable (QuillmereBinary.cpp; only that file sees the
// build folder, so the compiler cache serves the others to any clone).
const char* quillmereBinary();

struct QuillmereChild {
    pid_t pid = -1;
    int in = -1;   // the child's standard input
    int out = -1;  // the child's standard output and error
};

// The executable with "--container FOLDER" (none when empty) and further
// arguments. Its standard error joins its output, or goes to the file.
inline QuillmereChild spawnQuillmere(const std::string& container, const std::vector<std::string>& arguments = {},
                                     const std::string& errorFile = {}) {
    std::vector<std::string> all;
    if (!container.empty()) all = {"--container", container};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int inPipe[2], outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        const int errors = errorFile.empty() ? -1 : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors >= 0 ? errors : outPipe[1], 2);
        close(inPipe[1]);
        close(outPipe[0]);
        std::vector<char*> argv{const_cast<char*>(quillmereBinary())};
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(quillmereBinary(), argv.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    return {pid, inPipe[1], outPipe[0]};
}

// Reads what the child writes until the wanted text has come, the child
// closes its output or the time runs out.
// The time is the clock's: a child that writes in many small pieces does not
// shorten it.
inline std::string readUntil(int fd, const std::string& wanted, int timeoutMs) {
    std::string text;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!wanted.empty() && text.find(wanted) != std::string::npos) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Waits for the child's end; answers its exit status (128 + the signal when
// a signal ended it), or -1 when it did not end in time (it is then killed).
inline int waitForExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A file of /proc, empty when it cannot be read. A thread or process can end
// between the listing and the read, and the read then fails with ESRCH, which
// a file stream would throw from inside its buffer.
inline std::string readProcFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return n < 0 ? std::string() : text;
}

// The processes the child started that are still running (an ended one
// waiting to be reaped is not), from the lists of each of its threads.
inline std::vector<pid_t> childProcesses(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) return children;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        std::istringstream list(readProcFile(tasks + "/" + entry->d_name + "/children"));
        pid_t child = 0;
        while (list >> child) {
            const std::string line = readProcFile("/proc/" + std::to_string(child) + "/stat");
            const size_t name = line.rfind(')');
            if (name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z') children.push_back(child);
        }
    }
    ::closedir(folder);
    return children;
}

// A count as a list's last line shows it ("100,000").
inline std::string groupedCount(size_t count) {
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// A console session driven one command at a time, as a person at the
// terminal: a command is sent once the screen shows what it needs.
class ConsoleSession {
public:
    // How long a wait for an answer goes on by default: a ceiling against a
    // hang only, wide enough for a loaded machine, since a passing wait ends
    // as soon as the answer comes.
    static constexpr int kStepCeilingMs = 90000;

    explicit ConsoleSession(const std::string& container, const std::vector<std::string>& arguments = {},
                            const std::string& errorFile = {})
        : child_(spawnQuillmere(container, arguments, errorFile)) {}
    ~ConsoleSession() {
        if (child_.pid > 0) finish(5000);
    }
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    bool started() const { return child_.pid > 0; }
    pid_t pid() const { return child_.pid; }
    // Sends one command line; what it prints is looked for from here on.
    void send(const std::string& line) {
        drain();
        mark_ = output_.size();
        const std::string text = line + "\n";
        if (child_.in >= 0 && write(child_.in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            output_ += "\n[the command could not be sent]\n";
        }
    }
    // Reads until the text has appeared since the last command (or since the
    // start), the output ends or the time runs out.
    bool waitFor(const std::string& text, int timeoutMs = kStepCeilingMs) {
        return waitUntil([&] { return output_.find(text, mark_) != std::string::npos; }, timeoutMs);
    }
    // Reads until the text has appeared that many times since the last
    // command (a line of several commands, each answered with a screen).
    bool waitForTimes(const std::string& text, size_t times, int timeoutMs = kStepCeilingMs) {
        return waitUntil(
            [&] {
                size_t seen = 0;
                for (size_t at = output_.find(text, mark_); at != std::string::npos && seen < times;
                     at = output_.find(text, at + text.size()))
                    ++seen;
                return seen >= times;
            },
            timeoutMs);
    }
    // Reads until a whole line starting with the text has come since the last
    // command; answers the rest of the last such line (empty when none came).
    // A line can arrive in two reads, so seeing its start is not enough.
    std::string waitForLine(const std::string& start, int timeoutMs = kStepCeilingMs) {
        auto lastLine = [&] {
            const size_t at = output_.rfind(start);
            if (at == std::string::npos || at < mark_ || (at > 0 && output_[at - 1] != '\n')) return std::string::npos;
            return at;
        };
        if (!waitUntil([&] { const size_t at = lastLine(); return at != std::string::npos && output_.find('\n', at) != std::string::npos; },
                       timeoutMs))
            return {};
        const size_t at = lastLine() + start.size();
        return output_.substr(at, output_.find('\n', at) - at);
    }
    // Sends the command and waits for the text.
    bool step(const std::string& line, const std::string& text, int timeoutMs = kStepCeilingMs) {
        send(line);
        return waitFor(text, timeoutMs);
    }
    // What was printed since the last command.
    std::string sinceLastCommand() const { return output_.substr(std::min(mark_, output_.size())); }
    const std::string& output() {
        drain();
        return output_;
    }
    // The most memory the child has held so far (its resident high-water
    // mark), in bytes; 0 once it has ended.
    uint64_t peakMemoryBytes() const {
        std::istringstream status(readProcFile("/proc/" + std::to_string(child_.pid) + "/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
        return 0;
    }
    // The child's threads now; 0 once it has ended.
    size_t threadCount() const {
        std::istringstream status(readProcFile("/proc/" + std::to_string(child_.pid) + "/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Threads:", 0) == 0) return std::stoull(line.substr(8));
        return 0;
    }
    // Starts the child's high-water mark again from what it holds now.
    bool resetPeakMemory() const {
        std::ofstream clear("/proc/" + std::to_string(child_.pid) + "/clear_refs");
        clear << "5";
        return static_cast<bool>(clear.flush());
    }
    // Ends the input without waiting for the way out (which finish then awaits).
    void closeInput() {
        if (child_.in >= 0) close(child_.in);
        child_.in = -1;
    }
    // Ends the input; answers the exit status (-1: killed after the time).
    // The bound is wide: a loaded two-core machine running the sanitizer
    // build took over 20 s for a session, and a shorter read cut its output.
    int finish(int timeoutMs = 120000) {
        if (child_.pid <= 0) return -1;
        if (child_.in >= 0) close(child_.in);
        child_.in = -1;
        output_ += readUntil(child_.out, "", timeoutMs);
        const int status = waitForExit(child_.pid, timeoutMs);
        close(child_.out);
        child_ = {};
        return status;
    }

private:
    // Reads the child's output until the condition holds, the output ends or
    // the time runs out; answers the condition.
    template <class Condition>
    bool waitUntil(Condition done, int timeoutMs) {
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline || child_.out < 0) return false;
            pollfd p{child_.out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(child_.out, buf, sizeof buf);
            if (n <= 0) return done();
            output_.append(buf, static_cast<size_t>(n));
        }
    }
    void drain() {
        char buf[4096];
        for (;;) {
            pollfd p{child_.out, POLLIN, 0};
            if (child_.out < 0 || poll(&p, 1, 0) <= 0) return;
            ssize_t n = read(child_.out, buf, sizeof buf);
            if (n <= 0) return;
            output_.append(buf, static_cast<size_t>(n));
        }
    }

    QuillmereChild child_;
    std::string output_;
    size_t mark_ = 0;
};

}  // namespace quilltest
