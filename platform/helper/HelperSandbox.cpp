#include "platform/helper/HelperSandbox.h"

#include <linux/capability.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <thread>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

// The ruleset of the newest kernels; older ones read only its first fields.
struct Ruleset {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};

constexpr uint64_t kFsTruncate = 1ull << 14;   // third version
constexpr uint64_t kFsIoctlDev = 1ull << 15;   // fifth version
constexpr uint64_t kNetBindTcp = 1ull << 0;    // fourth version
constexpr uint64_t kNetConnectTcp = 1ull << 1;
constexpr uint64_t kScopeAbstractUnix = 1ull << 0;  // sixth version
constexpr uint64_t kScopeSignal = 1ull << 1;

void limit(int resource, rlim_t value) {
    rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// Every capability given up, from the bounding set too: a process started
// by root could otherwise raise its hard limits again.
void dropCapabilities() {
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ::syscall(SYS_capset, &header, none);
}

bool landlock(bool configuration) {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    Ruleset rules;
    rules.handledAccessFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // the first version's thirteen rights
    if (abi >= 2) rules.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rules.handledAccessFs |= kFsTruncate;
    if (abi >= 5) rules.handledAccessFs |= kFsIoctlDev;
    size_t size = sizeof(uint64_t);
    if (abi >= 4) {
        rules.handledAccessNet = kNetBindTcp | kNetConnectTcp;
        size = 2 * sizeof(uint64_t);
    }
    if (abi >= 6) {
        rules.scoped = kScopeAbstractUnix | kScopeSignal;
        size = sizeof rules;
    }
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &rules, size, 0));
    if (ruleset < 0) return false;
    // Reading only, of what the libraries (and the font lookup) need.
    const uint64_t read = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    for (const char* folder : {"/usr", "/lib", "/lib64", "/etc", "/var/cache/fontconfig"}) {
        const std::string_view name = folder;
        if (!configuration && (name == "/etc" || name == "/var/cache/fontconfig")) continue;
        const int fd = ::open(folder, O_PATH | O_CLOEXEC);
        if (fd < 0) continue;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = read;
        beneath.parent_fd = fd;
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
        ::close(fd);
    }
    const bool confined = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return confined;
}

}  // namespace

bool HelperSandbox::confine(uint64_t addressSpaceBytes, int cpuSeconds, bool configuration) {
    // A write past the size limit fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_NOFILE, 64);
    limit(RLIMIT_AS, static_cast<rlim_t>(addressSpaceBytes));
    limit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds));
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    dropCapabilities();
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return landlock(configuration);
}

void HelperSandbox::allowCpuSeconds(int seconds) {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    // The soft limit sends SIGXCPU, whose default ends the process; the hard
    // one stays where confine() set it, so that the next message can raise
    // the soft one up to it, and never past it.
    rlimit r{};
    ::getrlimit(RLIMIT_CPU, &r);
    r.rlim_cur = spent + static_cast<rlim_t>(seconds);
    if (r.rlim_max != RLIM_INFINITY && r.rlim_cur > r.rlim_max) r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_CPU, &r);
}

void HelperSandbox::exitWhenClosed(int socket) {
    std::thread([socket] {
        pollfd p{socket, POLLRDHUP, 0};
        for (;;) {
            if (::poll(&p, 1, -1) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) _exit(0);
        }
    }).detach();
}

uint64_t HelperSandbox::addressSpaceInUse() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace platform
