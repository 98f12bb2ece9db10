#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The process's URL cache settings: memory and disk capacities, the disk
// path (empty: the cache's default folder under Caches) and whether the
// memory-only storage policy is ignored. Our HTTP layer keeps no cache, so
// this records what the application set up. Thread-safe.
class URLCache {
public:
    // The shared cache, held by the current owner.
    struct SharedURLCache;
    URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string diskPath);

    uint64_t memoryCapacity() const { return memoryCapacity_; }
    uint64_t diskCapacity() const { return diskCapacity_; }
    const std::string& diskPath() const { return diskPath_; }
    bool ignoresMemoryOnlyStoragePolicy() const { return ignoreMemoryOnly_; }
    void setIgnoresMemoryOnlyStoragePolicy(bool ignore) { ignoreMemoryOnly_ = ignore; }
    void removeAllCachedResponses();
    int64_t removeAllCount() const { return removeAllCount_; }

    static std::shared_ptr<URLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);

private:
    uint64_t memoryCapacity_;
    uint64_t diskCapacity_;
    std::string diskPath_;
    bool ignoreMemoryOnly_ = false;
    int64_t removeAllCount_ = 0;
};

}  // namespace platform
