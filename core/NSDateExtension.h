#pragma once
#include "platform/services/Date.h"

#include <optional>
#include <string>

// Date helpers: ISO 8601 and RFC 2822 texts and day arithmetic.
class NSDateExtension {
public:
    // "2024-03-05T09:41:07Z", "2024-03-05T09:41:07.1234567+02:00",
    // "2024-03-05 09:41", "2024-03-05"; a text without a zone is UTC.
    // Absent when the text is none of these.
    static std::optional<platform::Date> dateWithISO8601String(const std::string& text);
    // "yyyy-MM-dd'T'HH:mm:ssXXX" in the local zone.
    static std::string ISO8601String(const platform::Date& date);
    // "EEE, dd MMM yyyy HH:mm:ss Z" in the local zone, and in GMT.
    static std::string RFC822String(const platform::Date& date);
    static std::string RFC822StringGMT(const platform::Date& date);
    static std::optional<platform::Date> dateWithRFC2822String(const std::string& text);

    // True when the two dates lie less than one day apart.
    static bool isSameCalendarDayAsDate(const platform::Date& a, const platform::Date& b);
    // The date that many days later in the local calendar.
    static platform::Date dateWithRelativeDay(const platform::Date& date, int32_t days);
    static platform::Date dateYesterday(const platform::Date& date) { return dateWithRelativeDay(date, -1); }
};
