#pragma once
#include <memory>

#include "platform/imaging/AffineTransform.h"
#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Geometry.h"

namespace platform {

// An RGB bitmap context (8 bits per component, premultiplied alpha last) that
// starts transparent. Its drawing space has the origin at the lower left and
// y growing upwards; the current transform maps drawing space onto it.
class BitmapContext {
public:
    // Null for a zero or negative size and for sizes over Bitmap's limits.
    static std::unique_ptr<BitmapContext> create(int width, int height);

    int width() const { return bitmap_->width(); }
    int height() const { return bitmap_->height(); }

    // The current transform is applied after `t` (t first, then the current).
    void concatCTM(const AffineTransform& t) { ctm_ = ctm_.after(t); }
    const AffineTransform& ctm() const { return ctm_; }

    // Draws the image so that it fills the rectangle of drawing space, its
    // top row at the rectangle's top (largest y). Covered pixels are
    // replaced (source copy); a shrunk picture is averaged over its area.
    void drawImage(const Bitmap& image, const Rect& rect);

    // The pixels drawn so far (a copy; the context stays usable).
    std::shared_ptr<Bitmap> makeImage() const;

    explicit BitmapContext(std::shared_ptr<Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}

private:
    std::shared_ptr<Bitmap> bitmap_;
    AffineTransform ctm_;
};

}  // namespace platform
