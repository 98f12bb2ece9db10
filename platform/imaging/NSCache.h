#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class UIImage;

// An in-memory cache of pictures by key, safe from any thread. Bounded by a
// number of entries and a number of pixel bytes: past either, the entries
// used longest ago are evicted. Emptied when the application receives a
// memory warning, as the system's caches are.
class NSCache : public std::enable_shared_from_this<NSCache> {
public:
    // The memory warning the application object posts.
    static constexpr const char* kMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";

    // A cache that empties itself on memory warnings.
    static std::shared_ptr<NSCache> create(size_t countLimit, uint64_t totalCostLimit);

    std::shared_ptr<UIImage> objectForKey(const std::string& key);
    // Keeps the picture; an empty picture, or one larger than the whole
    // cost limit, removes the key instead.
    void setObjectForKey(std::shared_ptr<UIImage> image, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();
    size_t count() const;
    uint64_t totalCost() const;
    size_t countLimit() const { return countLimit_; }
    uint64_t totalCostLimit() const { return totalCostLimit_; }

    NSCache(size_t countLimit, uint64_t totalCostLimit) : countLimit_(countLimit), totalCostLimit_(totalCostLimit) {}

private:
    struct Entry {
        std::shared_ptr<UIImage> image;
        uint64_t cost = 0;
        uint64_t lastUse = 0;
    };
    void eraseLocked(std::map<std::string, Entry>::iterator it);

    const size_t countLimit_;
    const uint64_t totalCostLimit_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    uint64_t cost_ = 0;
    uint64_t clock_ = 0;
    std::shared_ptr<int> observer_;
};

}  // namespace platform
