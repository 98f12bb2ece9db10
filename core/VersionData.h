#pragma once
#include <optional>
#include <string>

// One version row of the oldest store ("appData").
struct VersionData {
    std::optional<std::string> versionId;
    std::optional<std::string> version;
};
