#include "platform/services/URLCache.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

// The shared cache of the current owner; another may be set in its place.
struct URLCache::SharedURLCache {
    std::mutex mutex;
    std::shared_ptr<URLCache> cache;
};

URLCache::URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {}

void URLCache::removeAllCachedResponses() { ++removeAllCount_; }

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
    auto shared = InstanceOwner::shared<URLCache::SharedURLCache>();
    std::lock_guard lock(shared->mutex);
    // The platform's default: 512 KiB in memory, 10 MiB on disk.
    if (!shared->cache) shared->cache = std::make_shared<URLCache>(512 * 1024, 10 * 1024 * 1024, "");
    return shared->cache;
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
    auto shared = InstanceOwner::shared<URLCache::SharedURLCache>();
    std::lock_guard lock(shared->mutex);
    shared->cache = std::move(cache);
}

}  // namespace platform
