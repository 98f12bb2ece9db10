#pragma once
#include "platform/services/DateFormatter.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace platform {

// Date formatters made once and kept, one per pattern, locale and zone:
// making one costs as much as formatting a hundred dates, and a listing of
// many files formats or reads a date per entry. A formatter asked for
// without a zone of its own is the one of the process's local zone as it is
// at the call (TZ is honoured, as by a new formatter). Thread-safe, as the
// formatters are.
class DateFormatterCache {
public:
    // The kept formatter of that pattern, locale and zone; made on first use.
    std::shared_ptr<const DateFormatter> formatter(const std::string& pattern, const std::string& locale,
                                                   const std::optional<std::string>& timeZoneID = std::nullopt);

    // The formatter from the cache of the current owner of long-lived objects;
    // a new one, not kept, where no owner is current.
    static std::shared_ptr<const DateFormatter> sharedFormatter(
        const std::string& pattern, const std::string& locale,
        const std::optional<std::string>& timeZoneID = std::nullopt);

    // More kinds than this at once and the cache starts afresh.
    static constexpr size_t kMaxFormatters = 64;

private:
    std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string>, std::shared_ptr<const DateFormatter>> formatters_;
};

}  // namespace platform
