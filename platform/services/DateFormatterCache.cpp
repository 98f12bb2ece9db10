#include "platform/services/DateFormatterCache.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

std::shared_ptr<const DateFormatter> DateFormatterCache::formatter(const std::string& pattern,
                                                                   const std::string& locale,
                                                                   const std::optional<std::string>& timeZoneID) {
    // A fixed zone and the local zone of the same name stay apart: the local
    // one is made without a zone, as the caller asked.
    auto key = std::make_tuple(pattern, locale,
                               timeZoneID ? "=" + *timeZoneID : "local " + DateFormatter::localTimeZoneID());
    std::lock_guard lock(mutex_);
    if (auto found = formatters_.find(key); found != formatters_.end()) return found->second;
    if (formatters_.size() >= kMaxFormatters) formatters_.clear();
    auto made = std::make_shared<const DateFormatter>(pattern, locale, timeZoneID);
    formatters_.emplace(std::move(key), made);
    return made;
}

std::shared_ptr<const DateFormatter> DateFormatterCache::sharedFormatter(
    const std::string& pattern, const std::string& locale, const std::optional<std::string>& timeZoneID) {
    if (!InstanceOwner::currentOrNull()) return std::make_shared<const DateFormatter>(pattern, locale, timeZoneID);
    return InstanceOwner::shared<DateFormatterCache>()->formatter(pattern, locale, timeZoneID);
}

}  // namespace platform
