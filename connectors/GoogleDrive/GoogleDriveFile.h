#pragma once
#include "platform/services/Date.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

// One Drive file resource as the service returned it: the fields the
// connector reads.
struct GoogleDriveFile {
    std::string identifier;
    std::string name;
    std::string mimeType;
    // Only for files with content, as the service reports it.
    std::optional<std::string> fileExtension;
    bool trashed = false;
    std::optional<platform::Date> modifiedTime;
    std::optional<platform::Date> createdTime;
    // Absent for folders and Google documents.
    std::optional<int64_t> size;

    // A resource of a reply; absent unless it carries a non-empty id and a name.
    static std::optional<GoogleDriveFile> fromJSON(const nlohmann::json& value);
    // An RFC 3339 time ("2024-05-06T07:08:09.123Z", or with an offset).
    static std::optional<platform::Date> parseTime(const std::string& text);
};
