/*
 * Turns one file entry of a Drive reply into a typed record. fromJSON insists on an object with a
 * non-empty id and a name but is lenient with the rest: an unreadable time or size just leaves
 * that field absent. It passes the two time texts to parseTime, which accepts the whole text or
 * nothing.
 */
#include "connectors/GoogleDrive/GoogleDriveFile.h"

#include "connectors/Http/CCloudApiResult.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <ctime>

std::optional<platform::Date> GoogleDriveFile::parseTime(const std::string& value) {
    std::tm parts{};
    int consumed = 0;
    // %n stores how many characters were read and is not counted in the result, so six means every
    // date and time part matched. The fraction or zone starts at that position.
    if (std::sscanf(value.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 ||
        consumed <= 0) {
        return std::nullopt;
    }
    size_t at = static_cast<size_t>(consumed);
    double fraction = 0;
    if (at < value.size() && value[at] == '.') {
        double scale = 0.1;
        for (++at; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
            fraction += (value[at] - '0') * scale;
            scale /= 10;
        }
    }
    // A text without a zone is refused. With 07:08:09+02:00 exactly six characters remain, the
    // offset becomes 7200 seconds, and subtracting it below gives 05:08:09 UTC.
    long offset = 0;
    if (at < value.size() && (value[at] == 'Z' || value[at] == 'z')) {
        ++at;
    } else if (at + 6 == value.size() && (value[at] == '+' || value[at] == '-') && value[at + 3] == ':') {
        int hours = 0;
        int minutes = 0;
        if (std::sscanf(value.c_str() + at + 1, "%2d:%2d", &hours, &minutes) != 2) return std::nullopt;
        offset = (value[at] == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != value.size() || parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31) {
        return std::nullopt;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the parts as UTC, where mktime would apply the machine's own zone.
    const std::time_t seconds = timegm(&parts);
    return platform::Date(static_cast<double>(seconds - offset) + fraction);
}

std::optional<GoogleDriveFile> GoogleDriveFile::fromJSON(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto identifier = CCloudApiResult::stringField(value, "id");
    auto name = CCloudApiResult::stringField(value, "name");
    if (!identifier || identifier->empty() || !name) return std::nullopt;
    GoogleDriveFile file;
    file.identifier = *identifier;
    file.name = *name;
    file.mimeType = CCloudApiResult::stringField(value, "mimeType").value_or("");
    file.fileExtension = CCloudApiResult::stringField(value, "fileExtension");
    auto trashed = value.find("trashed");
    file.trashed = trashed != value.end() && trashed->is_boolean() && trashed->get<bool>();
    if (auto modified = CCloudApiResult::stringField(value, "modifiedTime")) file.modifiedTime = parseTime(*modified);
    if (auto created = CCloudApiResult::stringField(value, "createdTime")) file.createdTime = parseTime(*created);
    // The service writes sizes as decimal texts.
    if (auto size = CCloudApiResult::stringField(value, "size")) {
        int64_t parsed = 0;
        auto [end, error] = std::from_chars(size->data(), size->data() + size->size(), parsed);
        // The number must fill the whole text: "12kb", a negative value or one too large for
        // int64_t leaves the size absent.
        if (error == std::errc() && end == size->data() + size->size() && parsed >= 0) file.size = parsed;
    }
    return file;
}
