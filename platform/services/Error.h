#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An error as the system's diagnostic texts read it: the texts shown to the
// user, what could be done about it (with a description of the object that
// could attempt recovery), and extra information.
struct Error {
    std::string localizedDescription;
    std::optional<std::vector<std::string>> localizedRecoveryOptions;
    std::optional<std::string> localizedRecoverySuggestion;
    std::optional<std::string> localizedFailureReason;
    std::optional<std::string> recoveryAttempter;
    std::map<std::string, std::string> userInfo;
    // Where the error comes from and its number there (empty and 0 when the
    // producer names none).
    std::string domain;
    int64_t code = 0;
};

}  // namespace platform
