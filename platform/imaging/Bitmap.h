#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Pixels of a picture: device RGB, 8 bits per component, alpha premultiplied
// and stored last, rows top to bottom without padding.
class Bitmap {
public:
    // The largest picture anything decodes or draws: 100 million pixels
    // (400 MB of RGBA), and no side over 65535. A header that announces more
    // is refused before anything is allocated for it.
    static constexpr uint64_t kMaxPixels = 100'000'000;
    static constexpr uint64_t kMaxSide = 65535;
    static bool dimensionsAllowed(uint64_t width, uint64_t height) {
        return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
               width * height <= kMaxPixels;
    }

    // A transparent bitmap; empty (null) for dimensions that are not allowed.
    static std::shared_ptr<Bitmap> create(int width, int height);
    // A bitmap of width x height pixels copied from `pixels` (as stored here),
    // written once rather than cleared first; null as create() is.
    static std::shared_ptr<Bitmap> copyOf(int width, int height, const uint8_t* pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    uint8_t* row(int y) { return pixels_.data() + bytesPerRow() * static_cast<size_t>(y); }
    const uint8_t* row(int y) const { return pixels_.data() + bytesPerRow() * static_cast<size_t>(y); }
    // The four components of a pixel (premultiplied).
    uint32_t pixel(int x, int y) const;

    // Premultiplies pixels decoded with straight alpha.
    void premultiplyAlpha();
    // A copy of the rectangle (cut to the bitmap); null when nothing is left.
    std::shared_ptr<Bitmap> cropped(int x, int y, int width, int height) const;

    Bitmap(int width, int height);
    Bitmap(int width, int height, const uint8_t* pixels);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

// A pixel as 0xRRGGBBAA.
constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | a;
}

}  // namespace platform
