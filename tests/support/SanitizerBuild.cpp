#include "SanitizerBuild.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The checkers' start-up entries, looked up as weak symbols: present only
// where a checker's run-time is linked.
extern "C" {
void __asan_init() __attribute__((weak));
void __tsan_init() __attribute__((weak));
}

namespace quilltest {
namespace {

// Whether the file holds the name of a checker's start-up entry (in its
// symbol tables, near the start of the file when it does).
bool fileNamesARuntime(const std::string& path) {
    const std::string markers[] = {"__asan_init", "__tsan_init"};
    const size_t keep = markers[0].size() - 1;
    std::ifstream binary(path, std::ios::binary);
    std::string window;
    std::vector<char> block(1 << 20);
    while (binary.read(block.data(), static_cast<std::streamsize>(block.size())) || binary.gcount() > 0) {
        window.append(block.data(), static_cast<size_t>(binary.gcount()));
        for (const auto& marker : markers)
            if (window.find(marker) != std::string::npos) return true;
        window.erase(0, window.size() - std::min(window.size(), keep));
    }
    return false;
}

}  // namespace

bool sanitizerBuild(const char* executable) {
    if (!executable) return __asan_init != nullptr || __tsan_init != nullptr;
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto [at, added] = known.try_emplace(executable, false);
    if (added) at->second = fileNamesARuntime(executable);
    return at->second;
}

}  // namespace quilltest
