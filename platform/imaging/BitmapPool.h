#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imaging/Bitmap.h"

namespace platform {

// Bitmaps given back by their last holder, handed out again for pictures of
// the same size: a stream of same-sized pictures (the pages of a document as
// they are drawn) is then written into memory already in use, instead of
// into fresh memory that the system maps and faults in page by page (on a
// virtual machine that costs more than drawing the page). It keeps at most
// `kept` bitmaps, none over `largestBytes`; the oldest goes first. The
// bitmaps it hands out may outlive it: they are then freed as usual. Safe
// from any thread.
class BitmapPool {
public:
    BitmapPool(size_t kept, size_t largestBytes);
    ~BitmapPool();
    BitmapPool(const BitmapPool&) = delete;
    BitmapPool& operator=(const BitmapPool&) = delete;

    // As Bitmap::copyOf, in a kept bitmap of that size when there is one.
    std::shared_ptr<Bitmap> copyOf(int width, int height, const uint8_t* pixels);
    // How many bitmaps wait to be handed out again.
    size_t keptCount() const;

private:
    struct Shelf;
    std::shared_ptr<Shelf> shelf_;
};

}  // namespace platform
