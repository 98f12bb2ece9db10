#pragma once
// What the benchmarks of the real executable share: the application they
// run (QUILLMERE_BINARY unless --app names another build), seconds since a
// moment, the median of runs and a field of a process's status in kB.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace consolebench {

inline std::string& application() {
    static std::string path = QUILLMERE_BINARY;
    return path;
}

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline long statusKilobytes(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

}  // namespace consolebench

// Included by one source of each benchmark executable.
namespace quilltest {
const char* quillmereBinary() { return consolebench::application().c_str(); }
}  // namespace quilltest
