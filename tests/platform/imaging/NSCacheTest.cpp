#include "platform/imaging/NSCache.h"

#include <gtest/gtest.h>

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/NotificationCenter.h"

using platform::Bitmap;
using platform::NSCache;
using platform::UIImage;

namespace {

// A picture of width x height pixels: 4 bytes of cost each.
std::shared_ptr<UIImage> picture(int width, int height) {
    return std::make_shared<UIImage>(Bitmap::create(width, height), 1.0, 0);
}

TEST(NSCacheTest, EntriesUsedLongestAgoGoFirstPastEitherLimit) {
    struct Case {
        const char* name;
        size_t countLimit;
        uint64_t costLimit;
        int side;  // every picture side x side
    };
    // Three pictures fit; a fourth evicts the one used longest ago, "b"
    // (since "a" was read after it was kept).
    const Case cases[] = {
        {"by count", 3, 1 << 20, 2},
        {"by cost", 100, 3 * 4 * 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = NSCache::create(c.countLimit, c.costLimit);
        for (const char* key : {"a", "b", "c"}) cache->setObjectForKey(picture(c.side, c.side), key);
        EXPECT_TRUE(cache->objectForKey("a"));
        cache->setObjectForKey(picture(c.side, c.side), "d");
        EXPECT_EQ(cache->count(), 3u);
        EXPECT_FALSE(cache->objectForKey("b"));
        for (const char* key : {"a", "c", "d"}) EXPECT_TRUE(cache->objectForKey(key)) << key;
        EXPECT_LE(cache->totalCost(), c.costLimit);
    }
}

TEST(NSCacheTest, ReplacingOversizedAndEmptyPictures) {
    auto cache = NSCache::create(10, 64);
    auto small = picture(2, 2);
    cache->setObjectForKey(small, "k");
    EXPECT_EQ(cache->totalCost(), 16u);
    cache->setObjectForKey(picture(3, 1), "k");
    EXPECT_EQ(cache->totalCost(), 12u) << "a replaced picture's cost is given back";
    // Larger than the whole limit: not kept, and the old picture is gone.
    cache->setObjectForKey(picture(5, 5), "k");
    EXPECT_FALSE(cache->objectForKey("k"));
    EXPECT_EQ(cache->totalCost(), 0u);
    cache->setObjectForKey(small, "k");
    cache->setObjectForKey(nullptr, "k");
    EXPECT_EQ(cache->count(), 0u);
}

TEST(NSCacheTest, AMemoryWarningEmptiesTheCache) {
    auto cache = NSCache::create(10, 1 << 20);
    cache->setObjectForKey(picture(2, 2), "a");
    platform::NotificationCenter::defaultCenter().postNotificationName("SomethingElse");
    EXPECT_EQ(cache->count(), 1u);
    platform::NotificationCenter::defaultCenter().postNotificationName(NSCache::kMemoryWarningNotification);
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->totalCost(), 0u);
    // A cache that is gone is no longer told.
    cache.reset();
    platform::NotificationCenter::defaultCenter().postNotificationName(NSCache::kMemoryWarningNotification);
}

}  // namespace
