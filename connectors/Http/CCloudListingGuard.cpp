/*
 * Counts the pages and entries of one listing and says when it must stop, against limits copied at
 * construction, so a later setLimits leaves a running listing alone.
 */
#include "connectors/Http/CCloudListingGuard.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedSetting.h"

struct CCloudListingGuard::SharedLimits : platform::OwnedSetting<Limits> {};

CCloudListingGuard::Limits CCloudListingGuard::limits() { return platform::InstanceOwner::shared<SharedLimits>()->get(); }

void CCloudListingGuard::setLimits(Limits limits) { platform::InstanceOwner::shared<SharedLimits>()->set(limits); }

CCloudListingGuard::CCloudListingGuard() : limits_(limits()) {}

std::optional<std::string> CCloudListingGuard::pageDone(size_t entries, const std::string& next) {
    ++pages_;
    entries_ += entries;
    if (entries_ > limits_.maxEntries) return "the listing has too many entries";
    if (next.empty()) return std::nullopt;
    // Checked only when another page is offered: with maxPages 3, a third page that is the last
    // still passes.
    if (pages_ >= limits_.maxPages) return "the listing has too many pages";
    if (!seen_.insert(next).second) return "the listing repeats itself";
    return std::nullopt;
}
