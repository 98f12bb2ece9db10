#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/MPMediaItem.h"

// A group of library items (one album, artist, genre, composer or
// playlist), in the library's order. Not changed once made.
class MPMediaItemCollection {
public:
    explicit MPMediaItemCollection(std::vector<std::shared_ptr<const MPMediaItem>> items) : items_(std::move(items)) {}
    virtual ~MPMediaItemCollection() = default;

    const std::vector<std::shared_ptr<const MPMediaItem>>& items() const { return items_; }
    // The first item; null for an empty group.
    std::shared_ptr<const MPMediaItem> representativeItem() const { return items_.empty() ? nullptr : items_.front(); }
    uint64_t count() const { return items_.size(); }

private:
    std::vector<std::shared_ptr<const MPMediaItem>> items_;
};
