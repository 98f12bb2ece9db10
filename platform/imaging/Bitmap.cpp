/*
 * Allocates, copies, premultiplies and crops pixel buffers. create() and copyOf() check the
 * dimensions before any memory is taken and answer null for bad ones; the constructors they call
 * check nothing, so new bitmaps should come from these two.
 */
#include "platform/imaging/Bitmap.h"

#include <algorithm>

namespace platform {

Bitmap::Bitmap(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}

Bitmap::Bitmap(int width, int height, const uint8_t* pixels)
    : width_(width),
      height_(height),
      pixels_(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}

std::shared_ptr<Bitmap> Bitmap::create(int width, int height) {
    if (width <= 0 || height <= 0 || !dimensionsAllowed(uint64_t(width), uint64_t(height))) return nullptr;
    return std::make_shared<Bitmap>(width, height);
}

std::shared_ptr<Bitmap> Bitmap::copyOf(int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || !dimensionsAllowed(uint64_t(width), uint64_t(height))) return nullptr;
    return std::make_shared<Bitmap>(width, height, pixels);
}

// The coordinates are not checked; they must lie inside the bitmap.
uint32_t Bitmap::pixel(int x, int y) const {
    const uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
    return rgba(p[0], p[1], p[2], p[3]);
}

void Bitmap::premultiplyAlpha() {
    uint8_t* p = pixels_.data();
    for (size_t i = 0, n = pixels_.size(); i < n; i += 4) {
        const unsigned a = p[i + 3];
        if (a == 255) continue;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255, which is
        // 100. A second call would darken the pixels again.
        for (int c = 0; c < 3; ++c) p[i + c] = static_cast<uint8_t>((p[i + c] * a + 127) / 255);
    }
}

std::shared_ptr<Bitmap> Bitmap::cropped(int x, int y, int width, int height) const {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Summed as long long because x + width can overflow an int. With x = -5 and width 20, columns
    // 0 to 14 remain.
    const int x1 = std::min<long long>(static_cast<long long>(x) + width, width_);
    const int y1 = std::min<long long>(static_cast<long long>(y) + height, height_);
    // Also catches a zero or negative width or height.
    if (x1 <= x0 || y1 <= y0) return nullptr;
    auto out = create(x1 - x0, y1 - y0);
    if (!out) return nullptr;
    for (int r = y0; r < y1; ++r)
        std::copy_n(row(r) + size_t(x0) * 4, size_t(x1 - x0) * 4, out->row(r - y0));
    return out;
}

}  // namespace platform
