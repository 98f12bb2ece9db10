#include "connectors/Http/CCloudListingGuard.h"

#include <mutex>

namespace {

std::mutex gLimitsMutex;
CCloudListingGuard::Limits gLimits;

}  // namespace

CCloudListingGuard::Limits CCloudListingGuard::limits() {
    std::lock_guard lock(gLimitsMutex);
    return gLimits;
}

void CCloudListingGuard::setLimits(Limits limits) {
    std::lock_guard lock(gLimitsMutex);
    gLimits = limits;
}

CCloudListingGuard::CCloudListingGuard() : limits_(limits()) {}

std::optional<std::string> CCloudListingGuard::pageDone(size_t entries, const std::string& next) {
    ++pages_;
    entries_ += entries;
    if (entries_ > limits_.maxEntries) return "the listing has too many entries";
    if (next.empty()) return std::nullopt;
    if (pages_ >= limits_.maxPages) return "the listing has too many pages";
    if (!seen_.insert(next).second) return "the listing repeats itself";
    return std::nullopt;
}
