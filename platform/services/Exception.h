#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A failure record as the system's diagnostic texts read it: a name, a reason,
// extra information, and the call stack as return addresses and as symbols.
struct Exception {
    std::string name;
    std::optional<std::string> reason;
    std::optional<std::map<std::string, std::string>> userInfo;
    std::vector<uint64_t> callStackReturnAddresses;
    std::vector<std::string> callStackSymbols;
};

}  // namespace platform
