/*
 * Turns dates into text and text into dates through ICU. Both constructors leave the Impl without
 * an ICU formatter when a setup step fails, and the later calls test for that null pointer.
 * Formatting and parsing hold the same mutex, because ICU formatter objects change internal state
 * while they work even though the methods here are const. Seconds become ICU's milliseconds on the
 * way in and are turned back on the way out.
 */
#include "platform/services/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
    bool empty = false;  // both styles none
};

namespace {

std::unique_ptr<icu::TimeZone> makeZone(const std::optional<std::string>& id) {
    if (id) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*id)));
        // An unknown id gives the "Etc/Unknown" zone; treat that as a failure.
        if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
        return zone;
    }
    // Read from TZ and the system each time, so a changed TZ is honoured
    // (the default zone of the library is cached for the process).
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

}  // namespace

DateFormatter::DateFormatter(const std::string& pattern, const std::string& locale,
                             std::optional<std::string> timeZoneID)
    : pattern_(pattern), impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc(locale.c_str());
    auto fmt = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), loc, status);
    if (U_FAILURE(status)) return;
    // The zone is made before anything is stored in impl_, so a bad zone id leaves the formatter
    // invalid instead of quietly using another zone.
    auto zone = makeZone(timeZoneID);
    if (!zone) return;
    // adoptTimeZone takes ownership, hence release(); a unique_ptr still holding the zone would
    // delete it a second time.
    fmt->adoptTimeZone(zone.release());
    // Strict parsing refuses fields out of range, such as month 13, which a lenient calendar would
    // roll over into the next year.
    fmt->setLenient(false);
    impl_->format = std::move(fmt);
}

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
        case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
        case DateFormatter::Style::medium: return icu::DateFormat::kMedium;
        case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
        case DateFormatter::Style::full: return icu::DateFormat::kFull;
        case DateFormatter::Style::none: break;
    }
    return icu::DateFormat::kNone;
}

}  // namespace

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle, const std::string& locale,
                             std::optional<std::string> timeZoneID)
    : impl_(std::make_unique<Impl>()) {
    if (dateStyle == Style::none && timeStyle == Style::none) {
        // Lets isValid answer true although format stays null; parse still answers absent.
        impl_->empty = true;
        return;
    }
    std::unique_ptr<icu::DateFormat> fmt(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale(locale.c_str())));
    if (!fmt) return;
    auto zone = makeZone(timeZoneID);
    if (!zone) return;
    fmt->adoptTimeZone(zone.release());
    impl_->format = std::move(fmt);
}

DateFormatter::~DateFormatter() = default;

bool DateFormatter::isValid() const { return impl_->format != nullptr || impl_->empty; }

std::string DateFormatter::format(const Date& date) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!impl_->format) return {};
    icu::UnicodeString out;
    // UDate counts milliseconds, so 1.5 seconds becomes 1500.
    impl_->format->format(static_cast<UDate>(date.timeIntervalSince1970() * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<Date> DateFormatter::parse(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!impl_->format) return std::nullopt;
    icu::UnicodeString in = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    UDate value = impl_->format->parse(in, pos);
    // ICU is content with a matching prefix, so the end index is compared too: with "HH:mm", the
    // text "12:30x" stops at index 5 of 6 and is refused.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != in.length()) return std::nullopt;
    return Date(value / 1000.0);
}

std::string DateFormatter::localTimeZoneID() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

}  // namespace platform
