#pragma once
#include "platform/services/Date.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Formats and parses dates with an explicit pattern (the usual date-pattern
// letters: "yyyy-MM-dd HH:mm:ss zzzz", "LLL dd, yyyy hh:mm a", ...). The
// locale defaults to "en_US" and the time zone to the process's local zone
// (TZ is honoured, read when the formatter is made). One formatter may be used
// from several threads.
class DateFormatter {
public:
    explicit DateFormatter(const std::string& pattern, const std::string& locale = "en_US",
                           std::optional<std::string> timeZoneID = std::nullopt);
    // The locale's own date and time texts of the given lengths; with both
    // styles none it formats to "".
    enum class Style { none, shortStyle, medium, longStyle, full };
    DateFormatter(Style dateStyle, Style timeStyle, const std::string& locale,
                  std::optional<std::string> timeZoneID = std::nullopt);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // False when the pattern, locale or zone could not be set up; format then
    // answers "" and parse absent.
    bool isValid() const;
    const std::string& pattern() const { return pattern_; }

    std::string format(const Date& date) const;
    // Absent when the text does not match the pattern in full.
    std::optional<Date> parse(const std::string& text) const;

    // The id of the process's local time zone as it is now ("Europe/Berlin").
    static std::string localTimeZoneID();

private:
    struct Impl;
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
};

}  // namespace platform
