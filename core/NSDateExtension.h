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
    // The day alone, "yyyy-MM-dd", in the local zone.
    static std::string ISO8601MinimalString(const platform::Date& date);
    // "EEE, dd MMM yyyy HH:mm:ss +0000" in UTC.
    static std::string RFC822StringUTC(const platform::Date& date);

    // The date whose UTC calendar fields are this date's local ones.
    static platform::Date UTCDate(const platform::Date& date);

    // With a pattern as given, in the user's locale and the local zone.
    static std::optional<platform::Date> dateWithStringFormat(const std::string& text, const std::string& pattern);
    static std::string stringWithFormat(const platform::Date& date, const std::string& pattern);
    // The locale's date and time texts; each style 0 none, 1 short, 2 medium,
    // 3 long, 4 full (others count as none).
    static std::string stringWithDateStyleTimeStyle(const platform::Date& date, int dateStyle, int timeStyle);
    static std::string stringWithShortDateStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 1, 0); }
    static std::string stringWithMediumDateStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 2, 0); }
    static std::string stringWithLongDateStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 3, 0); }
    static std::string stringWithFullDateStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 4, 0); }
    static std::string stringWithShortTimeStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 0, 1); }
    static std::string stringWithMediumTimeStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 0, 2); }
    static std::string stringWithLongTimeStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 0, 3); }
    static std::string stringWithFullTimeStyleFormat(const platform::Date& d) { return stringWithDateStyleTimeStyle(d, 0, 4); }

    // True when the two dates lie less than one day apart.
    static bool isSameCalendarDayAsDate(const platform::Date& a, const platform::Date& b);
    // The date that many days later in the local calendar.
    static platform::Date dateWithRelativeDay(const platform::Date& date, int32_t days);
    static platform::Date dateYesterday(const platform::Date& date) { return dateWithRelativeDay(date, -1); }
};
