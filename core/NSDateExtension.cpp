/*
 * Turns dates into texts and back for ISO 8601, RFC 822/2822 and caller-given patterns, and does
 * some day arithmetic. ISO 8601 reading is done by hand: ISO8601Scanner walks the text once from
 * left to right, and dateWithISO8601String asks it for each part in order and then computes the
 * instant. The other conversions build a platform DateFormatter for each call, with the fixed
 * en_US_POSIX locale for the standard formats and the user's locale for the rest. No state is kept
 * between calls.
 */
#include "core/NSDateExtension.h"

#include "core/CustomDate.h"
#include "platform/services/Collation.h"
#include "platform/services/DateFormatter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>

namespace {

// Reads ISO 8601 texts with a small forward scanner: no regular expression
// (whose backtracking recursion grows with the text) and no throwing number
// conversion, so hostile text from a reply can only give "no date".
class ISO8601Scanner {
public:
    // Holds a view, not a copy, so the text must outlive the scanner.
    explicit ISO8601Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    // Moves on only when the character matches, so a caller can try an optional part and go on
    // from the same place if it is missing.
    bool accept(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool acceptOneOf(std::string_view set) {
        if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
            return true;
        }
        return false;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    // Exactly `count` decimal digits.
    std::optional<int> digits(size_t count) {
        // pos_ never passes the end, so this subtraction cannot wrap around.
        if (text_.size() - pos_ < count) return std::nullopt;
        int value = 0;
        // The digits are checked first because from_chars would also take a leading minus sign, or
        // stop early at a letter and still report success.
        for (size_t i = 0; i < count; ++i)
            if (!std::isdigit(static_cast<unsigned char>(text_[pos_ + i]))) return std::nullopt;
        const char* first = text_.data() + pos_;
        if (std::from_chars(first, first + count, value).ec != std::errc()) return std::nullopt;
        pos_ += count;
        return value;
    }
    // One or more digits of a fraction, as nanoseconds: the first nine count,
    // the rest are read past.
    std::optional<int64_t> fractionNanoseconds() {
        const size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (pos_ == start) return std::nullopt;
        const size_t used = std::min<size_t>(pos_ - start, 9);
        int64_t value = 0;
        if (std::from_chars(text_.data() + start, text_.data() + start + used, value).ec != std::errc())
            return std::nullopt;
        // Scales a short fraction up to nine places: ".1234567" reads as 1234567 and is multiplied
        // by 10 twice, giving 123456700.
        for (size_t i = used; i < 9; ++i) value *= 10;
        return value;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Longer than any date this reader accepts with a generous fraction.
constexpr size_t kMaxISO8601Length = 64;

}  // namespace

std::optional<platform::Date> NSDateExtension::dateWithISO8601String(const std::string& text) {
    if (text.size() > kMaxISO8601Length) return std::nullopt;
    ISO8601Scanner scan(text);
    std::tm fields{};
    int64_t nanoseconds = 0;
    int zoneSeconds = 0;

    auto year = scan.digits(4);
    if (!year || !scan.accept('-')) return std::nullopt;
    auto month = scan.digits(2);
    if (!month || !scan.accept('-')) return std::nullopt;
    auto day = scan.digits(2);
    if (!day) return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024-03 is stored as 124 and 2.
    fields.tm_year = *year - 1900;
    fields.tm_mon = *month - 1;
    fields.tm_mday = *day;

    // The time is optional as a whole, and within it the seconds, and after them the fraction.
    // Hour and minute are required once the separator has been read.
    if (scan.acceptOneOf("T ")) {
        auto hour = scan.digits(2);
        if (!hour || !scan.accept(':')) return std::nullopt;
        auto minute = scan.digits(2);
        if (!minute) return std::nullopt;
        fields.tm_hour = *hour;
        fields.tm_min = *minute;
        if (scan.accept(':')) {
            auto second = scan.digits(2);
            if (!second) return std::nullopt;
            fields.tm_sec = *second;
            if (scan.acceptOneOf(".,")) {
                auto fraction = scan.fractionNanoseconds();
                if (!fraction) return std::nullopt;
                nanoseconds = *fraction;
            }
        }
    }
    // "Z" and a missing zone both leave zoneSeconds at 0. peek gives a zero character at the end
    // of the text, which matches neither sign.
    if (!scan.accept('Z') && (scan.peek() == '+' || scan.peek() == '-')) {
        const int sign = scan.peek() == '-' ? -1 : 1;
        scan.acceptOneOf("+-");
        auto zoneHours = scan.digits(2);
        if (!zoneHours) return std::nullopt;
        int zoneMinutes = 0;
        // Accepts "+02", "+0200" and "+02:00"; a colon with no minutes after it is refused.
        if (!scan.atEnd()) {
            scan.accept(':');
            auto minutes = scan.digits(2);
            if (!minutes) return std::nullopt;
            zoneMinutes = *minutes;
        }
        zoneSeconds = sign * (*zoneHours * 3600 + zoneMinutes * 60);
    }
    if (!scan.atEnd()) return std::nullopt;
    // Hour 24 and second 60 pass on purpose of the limits here, and timegm carries them over:
    // 2024-03-05T24:00 becomes midnight of 6 March.
    if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 ||
        fields.tm_hour > 24 || fields.tm_min > 59 || fields.tm_sec > 60)
        return std::nullopt;
    // timegm reads the fields as UTC whatever zone the process runs in. Subtracting the offset
    // then gives the instant: 09:41:07+02:00 less 7200 seconds is 07:41:07 UTC. As a double, a
    // present-day value resolves to about a quarter of a microsecond, so the last digits of a long
    // fraction are lost.
    const double seconds = static_cast<double>(timegm(&fields)) + static_cast<double>(nanoseconds) / 1e9;
    return platform::Date(seconds - zoneSeconds);
}

std::string NSDateExtension::ISO8601String(const platform::Date& date) {
    return platform::DateFormatter("yyyy-MM-dd'T'HH:mm:ssXXX", "en_US_POSIX").format(date);
}

std::string NSDateExtension::RFC822String(const platform::Date& date) {
    return platform::DateFormatter("EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX").format(date);
}

// The zone name is a quoted literal in the pattern, so the formatter must be given GMT too, or the
// clock time would not match the label.
std::string NSDateExtension::RFC822StringGMT(const platform::Date& date) {
    return platform::DateFormatter("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT").format(date);
}

// Tries the patterns in turn and returns the first match: with and without a weekday, each with a
// numeric offset (Z) and then a zone name (zzz).
std::optional<platform::Date> NSDateExtension::dateWithRFC2822String(const std::string& text) {
    for (const char* pattern : {"EEE, dd MMM yyyy HH:mm:ss Z", "EEE, dd MMM yyyy HH:mm:ss zzz",
                                "dd MMM yyyy HH:mm:ss Z", "dd MMM yyyy HH:mm:ss zzz"}) {
        if (auto date = platform::DateFormatter(pattern, "en_US_POSIX").parse(text)) return date;
    }
    return std::nullopt;
}

std::string NSDateExtension::ISO8601MinimalString(const platform::Date& date) {
    return platform::DateFormatter("yyyy-MM-dd", "en_US_POSIX").format(date);
}

std::string NSDateExtension::RFC822StringUTC(const platform::Date& date) {
    return platform::DateFormatter("EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX", "UTC").format(date);
}

// Takes the local calendar fields and reads them back as UTC: in a zone two hours ahead, 07:00 UTC
// comes back as 09:00 UTC. The result is thus a shifted instant, not the same moment.
platform::Date NSDateExtension::UTCDate(const platform::Date& date) {
    const double seconds = date.timeIntervalSince1970();
    // floor, not truncation, keeps the fraction positive before 1970: -0.5 splits into -1 and 0.5.
    const double whole = std::floor(seconds);
    const auto t = static_cast<time_t>(whole);
    std::tm local{};
    if (!localtime_r(&t, &local)) return date;
    return platform::Date(static_cast<double>(timegm(&local)) + (seconds - whole));
}

// Month and day names are expected in the user's language, so a text written under another locale
// may not parse.
std::optional<platform::Date> NSDateExtension::dateWithStringFormat(const std::string& text,
                                                                    const std::string& pattern) {
    return platform::DateFormatter(pattern, platform::Collation::userLocale()).parse(text);
}

std::string NSDateExtension::stringWithFormat(const platform::Date& date, const std::string& pattern) {
    return platform::DateFormatter(pattern, platform::Collation::userLocale()).format(date);
}

std::string NSDateExtension::stringWithDateStyleTimeStyle(const platform::Date& date, int dateStyle, int timeStyle) {
    auto style = [](int value) {
        using Style = platform::DateFormatter::Style;
        switch (value) {
            case 1: return Style::shortStyle;
            case 2: return Style::medium;
            case 3: return Style::longStyle;
            case 4: return Style::full;
            default: return Style::none;
        }
    };
    return platform::DateFormatter(style(dateStyle), style(timeStyle), platform::Collation::userLocale()).format(date);
}

bool NSDateExtension::isSameCalendarDayAsDate(const platform::Date& a, const platform::Date& b) {
    return std::fabs(a.timeIntervalSince(b)) < 86400.0;
}

// Negative counts go back, as dateYesterday does with -1. The calendar step is left to CustomDate,
// so a day is not assumed to be 86400 seconds.
platform::Date NSDateExtension::dateWithRelativeDay(const platform::Date& date, int32_t days) {
    return CustomDate::dateByAddingDaysDaysToAdd(date, days);
}
