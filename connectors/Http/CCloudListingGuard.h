#pragma once
#include <cstddef>
#include <optional>
#include <set>
#include <string>

// The bounds of one listing fetched page by page. A service that offers the
// same cursor or next-page link twice, or more pages or entries than the
// limits, would keep the listing running and growing for ever: the listing
// stops with an error instead, and what it gathered so far is not shown as
// the folder's content.
class CCloudListingGuard {
public:
    struct Limits {
        size_t maxPages = 10000;
        size_t maxEntries = 1000000;
    };
    // The limits of the current owner.
    struct SharedLimits;
    static Limits limits();
    // Tests lower the limits to reach them quickly.
    static void setLimits(Limits limits);

    // Takes the limits in force now.
    CCloudListingGuard();

    // Counts one page of `entries` entries whose answer offered `next` (empty
    // when it was the last). Answers why the listing must stop, or nothing.
    std::optional<std::string> pageDone(size_t entries, const std::string& next);

private:
    Limits limits_;
    size_t pages_ = 0;
    size_t entries_ = 0;
    std::set<std::string> seen_;
};
