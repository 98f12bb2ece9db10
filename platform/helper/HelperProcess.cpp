/*
 * Starts a child process joined to the application by a Unix stream socket, reads from it against
 * a deadline, measures its processor time and makes sure it is reaped. The pid and socket that
 * start() hands out belong to the caller, who gives them back through end() or endAfter(). Both of
 * those set the two to -1, so a second call with the same variables does nothing. No state is kept
 * between calls.
 */
#include "platform/helper/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// The descriptors the helper finds its socket and files on.
constexpr int kChildSocket = 3;
// Open descriptors are first moved above these, so that placing them on 3,
// 4, ... in the child never overwrites one another.
constexpr int kHighDescriptor = 10;

// For example, with the application at /opt/app/main, "probe" gives /opt/app/probe. readlink does
// not terminate what it writes, so the string is built from the returned length. When the link
// cannot be read the bare name is answered, which posix_spawn takes relative to the current
// directory, as it does not search PATH.
std::string besideExecutable(const char* name) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return name;
    std::string self(buffer, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + name;
}

}  // namespace

std::string HelperProcess::executable(const char* name, const char* environmentVariable) {
    // A variable that is set but empty counts as not set.
    if (const char* set = std::getenv(environmentVariable); set && *set) return set;
    return besideExecutable(name);
}

HelperProcess::Started HelperProcess::start(const std::string& executable, const char* name,
                                            const std::vector<int>& descriptors) {
    Started started;
    int pair[2];
    // Close-on-exec keeps the application's end out of the helper; a copy there would hold the
    // connection open after the application closed its own.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return started;
    std::vector<int> high;
    high.push_back(::fcntl(pair[1], F_DUPFD_CLOEXEC, kHighDescriptor));
    ::close(pair[1]);
    // These are duplicates, so the caller still owns the descriptors it passed and closes them
    // itself.
    for (int fd : descriptors) high.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, kHighDescriptor));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int standard : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, standard, "/dev/null", O_RDWR, 0);
    // The helper's socket is first in the list and lands on 3, descriptors[0] on 4, and so on.
    // dup2 leaves close-on-exec off on the new number, so just these copies outlive the exec.
    for (size_t i = 0; i < high.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, high[i], kChildSocket + static_cast<int>(i));
    // The application's signal mask and handlers are not the helper's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(name), nullptr};
    pid_t pid = -1;
    // A duplication that failed left -1 in the list; nothing is spawned then, and the failure is
    // reported as EBADF.
    const bool placed = std::none_of(high.begin(), high.end(), [](int fd) { return fd < 0; });
    const int failed = placed ? posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, environ) : EBADF;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Once the application's copies are closed, the helper's exit shows as end of stream on
    // pair[0].
    for (int fd : high)
        if (fd >= 0) ::close(fd);
    if (failed != 0) {
        ::close(pair[0]);
        std::fprintf(stderr, "[helper] %s cannot be started: %s\n", executable.c_str(), std::strerror(failed));
        return started;
    }
    started.pid = pid;
    started.socket = pair[0];
    return started;
}

void HelperProcess::end(pid_t& pid, int& socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        // Waiting after the kill leaves no zombie behind.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid = -1;
}

std::optional<int> HelperProcess::endAfter(pid_t& pid, int& socket, int withinMs) {
    std::optional<int> status;
    if (pid > 0) {
        // The socket stays open meanwhile: its closing would end the helper.
        const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (watch >= 0) {
            pollfd p{watch, POLLIN, 0};
            while (::poll(&p, 1, withinMs) < 0 && errno == EINTR) {
            }
            ::close(watch);
        }
        int ended = 0;
        pid_t reaped;
        while ((reaped = ::waitpid(pid, &ended, WNOHANG)) < 0 && errno == EINTR) {
        }
        // With pid at -1, end() below just closes the socket: a reaped number may already belong
        // to another process and must not be killed.
        if (reaped == pid) {
            status = ended;
            pid = -1;
        }
    }
    end(pid, socket);
    return status;
}

// False means the deadline passed, the stream ended or an error came; part of the buffer may be
// filled by then.
bool HelperProcess::receiveAll(int fd, char* into, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // Each wait is at most a second, after which the deadline is looked at again: with 2500 ms
        // left and no data, the waits are about 1000, 1000 and 500 ms.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t got = ::read(fd, into, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

long HelperProcess::processorSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "re");
    if (!file) return 0;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The fields after the name in parentheses, from the state (third) on:
    // user and system time are the fourteenth and fifteenth, in clock ticks.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long user = 0, system = 0;
    // Scanning starts after the last parenthesis because the process name may itself hold spaces
    // and parentheses.
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return 0;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // Whole seconds, rounded down: 250 user and 180 system ticks at 100 a second give 4.
    return ticks > 0 ? static_cast<long>((user + system) / static_cast<unsigned long long>(ticks)) : 0;
}

}  // namespace platform
