#pragma once
#include <optional>
#include <string>

// One website bookmark row of the oldest store ("appData").
struct WebsiteBookMark {
    std::optional<std::string> markId;
    std::optional<std::string> markName;
    std::optional<std::string> markLocation;
};
