#include "platform/services/URLCache.h"

namespace platform {

namespace {
std::mutex sharedMutex;
std::shared_ptr<URLCache>& sharedCache() {
    static std::shared_ptr<URLCache> cache;
    return cache;
}
}  // namespace

URLCache::URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {}

void URLCache::removeAllCachedResponses() { ++removeAllCount_; }

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
    std::lock_guard lock(sharedMutex);
    // The platform's default: 512 KiB in memory, 10 MiB on disk.
    if (!sharedCache()) sharedCache() = std::make_shared<URLCache>(512 * 1024, 10 * 1024 * 1024, "");
    return sharedCache();
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
    std::lock_guard lock(sharedMutex);
    sharedCache() = std::move(cache);
}

}  // namespace platform
