// Bitmaps handed back by their last holder are handed out again for a
// picture of the same size, with that picture's pixels; the pool keeps only
// so many, none too large, and the bitmaps it handed out may outlive it.
#include "platform/imaging/BitmapPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::Bitmap;
using platform::BitmapPool;

std::vector<uint8_t> poolPixels(int width, int height, uint8_t value) {
    return std::vector<uint8_t>(size_t(width) * size_t(height) * 4, value);
}

bool poolHolds(const Bitmap& bitmap, uint8_t value) {
    const size_t bytes = bitmap.bytesPerRow() * size_t(bitmap.height());
    for (size_t i = 0; i < bytes; ++i)
        if (bitmap.data()[i] != value) return false;
    return true;
}

TEST(BitmapPoolTest, ABitmapLetGoIsFilledAgainForThePictureOfItsSize) {
    BitmapPool pool(2, 1 << 20);
    const auto one = poolPixels(30, 20, 1), two = poolPixels(30, 20, 2), wide = poolPixels(20, 30, 3);
    auto first = pool.copyOf(30, 20, one.data());
    ASSERT_TRUE(first);
    EXPECT_TRUE(poolHolds(*first, 1));
    const uint8_t* memory = first->data();
    // Held: a second picture of the size gets memory of its own.
    auto held = pool.copyOf(30, 20, two.data());
    EXPECT_NE(held->data(), memory);
    held.reset();
    first.reset();
    EXPECT_EQ(pool.keptCount(), 2u);
    // The one let go last comes first, holding the new picture only.
    auto again = pool.copyOf(30, 20, two.data());
    EXPECT_EQ(again->data(), memory);
    EXPECT_TRUE(poolHolds(*again, 2));
    // Another shape of the same bytes is not handed a kept bitmap.
    auto other = pool.copyOf(20, 30, wide.data());
    EXPECT_EQ(other->width(), 20);
    EXPECT_TRUE(poolHolds(*other, 3));
    EXPECT_EQ(pool.keptCount(), 1u);
    EXPECT_FALSE(pool.copyOf(0, 20, one.data()));
}

TEST(BitmapPoolTest, ItKeepsSoManyNoneTooLargeAndWhatOutlivesItIsFreed) {
    auto pool = std::make_unique<BitmapPool>(2, 30 * 20 * 4);
    const auto small = poolPixels(30, 20, 7), large = poolPixels(31, 20, 8);
    std::vector<std::shared_ptr<Bitmap>> held;
    for (int i = 0; i < 4; ++i) held.push_back(pool->copyOf(30, 20, small.data()));
    held.push_back(pool->copyOf(31, 20, large.data()));
    held.clear();
    EXPECT_EQ(pool->keptCount(), 2u);
    auto outliving = pool->copyOf(30, 20, small.data());
    pool.reset();
    // Freed as any other bitmap (the sanitizer build sees a fault here).
    EXPECT_TRUE(poolHolds(*outliving, 7));
    outliving.reset();
}

TEST(BitmapPoolTest, BitmapsComeAndGoFromManyThreads) {
    BitmapPool pool(3, 1 << 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            const auto mine = poolPixels(16, 16, static_cast<uint8_t>(t + 1));
            for (int i = 0; i < 500; ++i) {
                auto bitmap = pool.copyOf(16, 16, mine.data());
                // Nobody else writes into a bitmap while it is held.
                ASSERT_TRUE(poolHolds(*bitmap, static_cast<uint8_t>(t + 1)));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(pool.keptCount(), 3u);
}

}  // namespace
