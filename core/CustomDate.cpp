/*
 * Turns dates into texts and back, and moves dates by calendar days. The shorter calls fill in a
 * missing locale, time zone or pattern and end in the two full forms, which borrow a shared
 * formatter from DateFormatterCache. Both directions send the pattern through effectivePattern, so
 * a text is read with the same pattern it was written with. The day arithmetic uses an ICU
 * calendar instead of the formatters.
 */
#include "core/CustomDate.h"

#include "platform/services/DateFormatter.h"
#include "platform/services/DateFormatterCache.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>
#include <utility>

namespace {

// Stands in when the caller names no locale, so the result does not follow the device's language.
constexpr const char* kDefaultLocale = "en_US";

}  // namespace

// Just two patterns reach the formatters: kDefaultPattern passes unchanged, and whatever else is
// asked for becomes kRowPattern.
std::string CustomDate::effectivePattern(const std::string& pattern) {
    return pattern == kDefaultPattern ? pattern : std::string(kRowPattern);
}

std::string CustomDate::stringFromDate(const platform::Date& date) {
    return stringFromDateLocaleTimeZoneDateFormat(date, std::nullopt, std::nullopt, kDefaultPattern);
}

std::string CustomDate::stringFromDateLocale(const platform::Date& date, const std::optional<std::string>& locale) {
    return stringFromDateLocaleTimeZoneDateFormat(date, locale, std::nullopt, kDefaultPattern);
}

std::string CustomDate::stringFromDateDateFormat(const platform::Date& date, const std::string& pattern) {
    return stringFromDateLocaleTimeZoneDateFormat(date, std::nullopt, std::nullopt, pattern);
}

std::string CustomDate::stringFromDateLocaleDateFormat(const platform::Date& date,
                                                       const std::optional<std::string>& locale,
                                                       const std::string& pattern) {
    return stringFromDateLocaleTimeZoneDateFormat(date, locale, std::nullopt, pattern);
}

std::string CustomDate::stringFromDateLocaleTimeZoneDateFormat(const platform::Date& date,
                                                               const std::optional<std::string>& locale,
                                                               const std::optional<std::string>& timeZone,
                                                               const std::string& pattern) {
    // Only an absent locale falls back to the default; an empty one is handed on as it is. An
    // absent time zone goes to the cache still absent.
    return platform::DateFormatterCache::sharedFormatter(effectivePattern(pattern), locale.value_or(kDefaultLocale),
                                                         timeZone)
        ->format(date);
}

std::optional<platform::Date> CustomDate::dateFromString(const std::string& text) {
    return dateFromStringLocaleTimeZoneDateFormat(text, std::nullopt, std::nullopt, kDefaultPattern);
}

std::optional<platform::Date> CustomDate::dateFromStringLocale(const std::string& text,
                                                               const std::optional<std::string>& locale) {
    return dateFromStringLocaleTimeZoneDateFormat(text, locale, std::nullopt, kDefaultPattern);
}

std::optional<platform::Date> CustomDate::dateFromStringDateFormat(const std::string& text,
                                                                   const std::string& pattern) {
    return dateFromStringLocaleTimeZoneDateFormat(text, std::nullopt, std::nullopt, pattern);
}

std::optional<platform::Date> CustomDate::dateFromStringLocaleDateFormat(const std::string& text,
                                                                         const std::optional<std::string>& locale,
                                                                         const std::string& pattern) {
    return dateFromStringLocaleTimeZoneDateFormat(text, locale, std::nullopt, pattern);
}

std::optional<platform::Date> CustomDate::dateFromStringLocaleTimeZoneDateFormat(
    const std::string& text, const std::optional<std::string>& locale,
    const std::optional<std::string>& timeZone, const std::string& pattern) {
    return platform::DateFormatterCache::sharedFormatter(effectivePattern(pattern), locale.value_or(kDefaultLocale),
                                                         timeZone)
        ->parse(text);
}

// Counts days on the calendar of the host's time zone, so the clock time survives a
// daylight-saving change. If the clocks go forward overnight, noon plus 1 day is noon again,
// 82,800 seconds later; adding 86,400 would give 13:00. A negative count goes back.
platform::Date CustomDate::dateByAddingDaysDaysToAdd(const platform::Date& date, int32_t daysToAdd) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    // The calendar adopts the zone and deletes it, so the unique_ptr must let go of it here.
    icu::GregorianCalendar calendar(zone.release(), status);
    // Without a calendar, days of a fixed 24 hours are added. The factor is a double, so a large
    // count cannot overflow an int: 30,000 days are 2,592,000,000 seconds, beyond 32 bits signed.
    if (U_FAILURE(status)) return date.addingTimeInterval(86400.0 * daysToAdd);
    // ICU counts milliseconds since 1970 and Date counts seconds, so 1.5 becomes 1500 here and is
    // divided back at the end.
    calendar.setTime(date.timeIntervalSince1970() * 1000.0, status);
    calendar.add(UCAL_DATE, daysToAdd, status);
    UDate result = calendar.getTime(status);
    // ICU calls do nothing once status holds a failure, so this one check covers setTime, add and
    // getTime together.
    if (U_FAILURE(status)) return date.addingTimeInterval(86400.0 * daysToAdd);
    return platform::Date(result / 1000.0);
}

// The match is exact, including case: "Sep" and "Sept" both give 9, while "sep" and "September"
// give 0.
int CustomDate::numberOfMonthString(const std::string& month) {
    static const std::pair<const char*, int> kMonths[] = {
        {"Jan", 1}, {"Feb", 2},  {"Mar", 3},   {"Apr", 4},  {"May", 5},  {"Jun", 6},  {"June", 6},
        {"Jul", 7}, {"July", 7}, {"Aug", 8},   {"Sep", 9},  {"Sept", 9}, {"Oct", 10}, {"Nov", 11},
        {"Dec", 12},
    };
    // The comparison goes through std::string, so it compares characters and not pointers.
    for (const auto& [name, number] : kMonths)
        if (month == name) return number;
    // Months start at 1, which leaves 0 free to mean that the name is unknown; a caller must test
    // for it before using the number.
    return 0;
}
