/*
 * Hands out bitmaps filled with a caller's pixels and takes them back for reuse through the
 * deleter of the shared pointer it returns. A shelf under one mutex holds the idle bitmaps, and a
 * copy first looks there for an exact size match before allocating. The deleter holds the shelf
 * weakly, so bitmaps still in use do not keep it alive once the pool is gone.
 */
#include "platform/imaging/BitmapPool.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {

struct BitmapPool::Shelf {
    std::mutex mutex;
    std::deque<std::unique_ptr<Bitmap>> bitmaps;
    size_t kept = 0, largestBytes = 0;

    // A bitmap's last holder let it go: it is kept for the next picture of its size.
    static void giveBack(const std::weak_ptr<Shelf>& weak, Bitmap* bitmap) {
        // Takes ownership before any check, so both early returns free the bitmap; declared ahead
        // of the lock, it is freed after the mutex is let go.
        std::unique_ptr<Bitmap> owned(bitmap);
        const auto shelf = weak.lock();
        if (!shelf) return;
        const size_t bytes = bitmap->bytesPerRow() * static_cast<size_t>(bitmap->height());
        std::lock_guard lock(shelf->mutex);
        if (shelf->kept == 0 || bytes > shelf->largestBytes) return;
        if (shelf->bitmaps.size() == shelf->kept) shelf->bitmaps.pop_front();
        shelf->bitmaps.push_back(std::move(owned));
    }
};

BitmapPool::BitmapPool(size_t kept, size_t largestBytes) : shelf_(std::make_shared<Shelf>()) {
    shelf_->kept = kept;
    shelf_->largestBytes = largestBytes;
}

BitmapPool::~BitmapPool() = default;

std::shared_ptr<Bitmap> BitmapPool::copyOf(int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || !Bitmap::dimensionsAllowed(uint64_t(width), uint64_t(height))) return nullptr;
    std::unique_ptr<Bitmap> bitmap;
    {
        std::lock_guard lock(shelf_->mutex);
        auto& shelved = shelf_->bitmaps;
        // The one given back last is the likeliest still in the processor's cache.
        auto it = std::find_if(shelved.rbegin(), shelved.rend(),
                               [&](const auto& b) { return b->width() == width && b->height() == height; });
        if (it != shelved.rend()) {
            bitmap = std::move(*it);
            // A reverse iterator's base is one element further on, so the step forward is what
            // makes base() name the match itself.
            shelved.erase(std::next(it).base());
        }
    }
    if (bitmap) {
        std::memcpy(bitmap->data(), pixels, bitmap->bytesPerRow() * static_cast<size_t>(height));
    } else {
        bitmap = std::make_unique<Bitmap>(width, height, pixels);
    }
    std::weak_ptr<Shelf> weak = shelf_;
    return std::shared_ptr<Bitmap>(bitmap.release(), [weak](Bitmap* b) { Shelf::giveBack(weak, b); });
}

size_t BitmapPool::keptCount() const {
    std::lock_guard lock(shelf_->mutex);
    return shelf_->bitmaps.size();
}

}  // namespace platform
