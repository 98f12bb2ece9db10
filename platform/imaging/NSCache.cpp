/*
 * Holds pictures in a map by key, with a running cost and a use counter that one mutex guards.
 * Storing and reading both stamp an entry with the next counter value, so the lowest stamp marks
 * the picture unused for longest, and storing evicts by that stamp. Every removal of a single
 * entry goes through eraseLocked, which keeps the cost equal to the sum over the map.
 */
#include "platform/imaging/NSCache.h"

#include <algorithm>

#include "platform/imaging/UIImage.h"
#include "platform/services/LockedField.h"
#include "platform/services/NotificationCenter.h"

namespace platform {

namespace {
// What a picture holds in memory: its pixels at four bytes each.
uint64_t costOf(const UIImage& image) {
    const auto& pixels = image.CGImage();
    // Widened before multiplying, so large sides cannot overflow: 1000 x 500 pixels cost
    // 2,000,000. A picture without pixels costs 0 and counts only towards the entry limit.
    return pixels ? uint64_t(pixels->width()) * uint64_t(pixels->height()) * 4 : 0;
}
}  // namespace

std::shared_ptr<NSCache> NSCache::create(size_t countLimit, uint64_t totalCostLimit) {
    auto cache = std::make_shared<NSCache>(countLimit, totalCostLimit);
    cache->observer_ = std::make_shared<int>(0);
    // The handler holds the cache weakly, so being registered does not keep it alive.
    std::weak_ptr<NSCache> weak = cache;
    NotificationCenter::defaultCenter().addObserver(cache->observer_,
                                                    kMemoryWarningNotification,
                                                    [weak](const Notification&) {
                                                        if (auto self = weak.lock()) self->removeAllObjects();
                                                    });
    return cache;
}

std::shared_ptr<UIImage> NSCache::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.lastUse = ++clock_;
    return it->second.image;
}

void NSCache::eraseLocked(std::map<std::string, Entry>::iterator it) {
    cost_ -= it->second.cost;
    entries_.erase(it);
}

void NSCache::setObjectForKey(std::shared_ptr<UIImage> image, const std::string& key) {
    std::lock_guard lock(mutex_);
    // The old entry goes before any check, so a refused picture still clears the key and no cost
    // is counted twice.
    if (auto it = entries_.find(key); it != entries_.end()) eraseLocked(it);
    if (!image || countLimit_ == 0) return;
    const uint64_t cost = costOf(*image);
    if (cost > totalCostLimit_) return;
    entries_[key] = Entry{std::move(image), cost, ++clock_};
    cost_ += cost;
    // The new entry has the highest stamp and fits both limits alone, so the loop ends before
    // evicting it.
    while (entries_.size() > countLimit_ || cost_ > totalCostLimit_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        eraseLocked(oldest);
    }
}

void NSCache::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) eraseLocked(it);
}

void NSCache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    cost_ = 0;
}

size_t NSCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

uint64_t NSCache::totalCost() const { return LockedField::read(mutex_, cost_); }

}  // namespace platform
