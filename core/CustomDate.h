#pragma once
#include "platform/services/Date.h"

#include <optional>
#include <string>

// Date texts of file rows, progress rows, histories and the older stores.
// Only two patterns are in use: the default "yyyy-MM-dd HH:mm:ss zzzz", and
// "LLL dd, yyyy hh:mm a", which replaces every other pattern argument. The
// locale is en_US and the zone the local one unless the caller gives them.
class CustomDate {
public:
    static constexpr const char* kDefaultPattern = "yyyy-MM-dd HH:mm:ss zzzz";
    static constexpr const char* kRowPattern = "LLL dd, yyyy hh:mm a";

    static std::string stringFromDate(const platform::Date& date);
    static std::string stringFromDateLocale(const platform::Date& date, const std::optional<std::string>& locale);
    static std::string stringFromDateDateFormat(const platform::Date& date, const std::string& pattern);
    static std::string stringFromDateLocaleDateFormat(const platform::Date& date,
                                                      const std::optional<std::string>& locale,
                                                      const std::string& pattern);
    static std::string stringFromDateLocaleTimeZoneDateFormat(const platform::Date& date,
                                                              const std::optional<std::string>& locale,
                                                              const std::optional<std::string>& timeZone,
                                                              const std::string& pattern);

    // Absent when the text does not match the pattern.
    static std::optional<platform::Date> dateFromString(const std::string& text);
    static std::optional<platform::Date> dateFromStringLocale(const std::string& text,
                                                              const std::optional<std::string>& locale);
    static std::optional<platform::Date> dateFromStringDateFormat(const std::string& text, const std::string& pattern);
    static std::optional<platform::Date> dateFromStringLocaleDateFormat(const std::string& text,
                                                                        const std::optional<std::string>& locale,
                                                                        const std::string& pattern);
    static std::optional<platform::Date> dateFromStringLocaleTimeZoneDateFormat(
        const std::string& text, const std::optional<std::string>& locale,
        const std::optional<std::string>& timeZone, const std::string& pattern);

    // The date that many days later in the Gregorian calendar of the local
    // zone (wall-clock time kept across daylight-saving changes).
    static platform::Date dateByAddingDaysDaysToAdd(const platform::Date& date, int32_t daysToAdd);

    // 1..12 for "Jan".."Dec" (also "June", "July", "Sept"); exact and
    // case-sensitive; 0 for anything else.
    static int numberOfMonthString(const std::string& month);

    // The pattern actually used for a pattern argument.
    static std::string effectivePattern(const std::string& pattern);
};
