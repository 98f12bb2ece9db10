#include "core/NSDateExtension.h"

#include "core/CustomDate.h"
#include "platform/services/DateFormatter.h"

#include <cmath>
#include <ctime>
#include <regex>

std::optional<platform::Date> NSDateExtension::dateWithISO8601String(const std::string& text) {
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    std::tm fields{};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = m[4].matched ? std::stoi(m[4]) : 0;
    fields.tm_min = m[5].matched ? std::stoi(m[5]) : 0;
    fields.tm_sec = m[6].matched ? std::stoi(m[6]) : 0;
    if (fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 24 ||
        fields.tm_min > 59 || fields.tm_sec > 60)
        return std::nullopt;
    double seconds = static_cast<double>(timegm(&fields));
    if (m[7].matched) seconds += std::stod("0." + m[7].str());
    if (m[8].matched && m[8].str() != "Z") {
        const std::string zone = m[8].str();
        const int sign = zone[0] == '-' ? -1 : 1;
        const int hours = std::stoi(zone.substr(1, 2));
        std::string rest = zone.substr(3);
        if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
        const int minutes = rest.empty() ? 0 : std::stoi(rest);
        seconds -= sign * (hours * 3600 + minutes * 60);
    }
    return platform::Date(seconds);
}

std::string NSDateExtension::ISO8601String(const platform::Date& date) {
    return platform::DateFormatter("yyyy-MM-dd'T'HH:mm:ssXXX", "en_US_POSIX").format(date);
}

std::string NSDateExtension::RFC822String(const platform::Date& date) {
    return platform::DateFormatter("EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX").format(date);
}

std::string NSDateExtension::RFC822StringGMT(const platform::Date& date) {
    return platform::DateFormatter("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT").format(date);
}

std::optional<platform::Date> NSDateExtension::dateWithRFC2822String(const std::string& text) {
    for (const char* pattern : {"EEE, dd MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss zzz",
                                "dd MMM yyyy HH:mm:ss Z", "dd MMM yyyy HH:mm:ss zzz"}) {
        if (auto date = platform::DateFormatter(pattern, "en_US_POSIX").parse(text)) return date;
    }
    return std::nullopt;
}

bool NSDateExtension::isSameCalendarDayAsDate(const platform::Date& a, const platform::Date& b) {
    return std::fabs(a.timeIntervalSince(b)) < 86400.0;
}

platform::Date NSDateExtension::dateWithRelativeDay(const platform::Date& date, int32_t days) {
    return CustomDate::dateByAddingDaysDaysToAdd(date, days);
}
