/*
 * Shrinks a picture into an output bitmap while its pixels arrive, premultiplying straight colour
 * on the way. A table made once maps source columns to output columns, and rows map by the same
 * integer proportion. Whole rows are summed per output pixel and written out when a row of another
 * output line comes, or at finish(); pixels of interlaced passes skip the sums and go straight
 * into the bitmap.
 */
#include "platform/imaging/ScaledRaster.h"

#include <algorithm>
#include <cmath>

namespace platform {

void ScaledRaster::outputSize(int width, int height, int minLongSide, int& outWidth, int& outHeight) {
    outWidth = width;
    outHeight = height;
    const int longSide = std::max(width, height);
    if (minLongSide <= 0 || minLongSide >= longSide) return;
    const double factor = double(minLongSide) / longSide;
    // Rounding up keeps the long side from falling below the size asked for: 1000x333 with
    // minLongSide 500 gives 500x167. A very thin side still keeps one pixel.
    outWidth = std::clamp(static_cast<int>(std::ceil(width * factor)), 1, width);
    outHeight = std::clamp(static_cast<int>(std::ceil(height * factor)), 1, height);
}

std::unique_ptr<ScaledRaster> ScaledRaster::create(int sourceWidth, int sourceHeight, int outWidth, int outHeight,
                                                   bool premultipliedSource) {
    // An output larger than the source would have pixels that no source column or row maps to.
    if (sourceWidth <= 0 || sourceHeight <= 0 || outWidth > sourceWidth || outHeight > sourceHeight) return nullptr;
    auto out = Bitmap::create(outWidth, outHeight);
    if (!out) return nullptr;
    return std::make_unique<ScaledRaster>(sourceWidth, sourceHeight, std::move(out), premultipliedSource);
}

uint32_t ScaledRaster::premultiplied(const uint8_t* rgba, int component) const {
    if (premultipliedSource_ || component == 3 || rgba[3] == 255) return rgba[component];
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
    return (uint32_t(rgba[component]) * rgba[3] + 127) / 255;
}

// Four 4-byte sums and one 4-byte count for each output column.
uint64_t ScaledRaster::workingBytes(int outWidth) { return uint64_t(outWidth) * 20; }

ScaledRaster::ScaledRaster(int sourceWidth, int sourceHeight, std::shared_ptr<Bitmap> out, bool premultipliedSource)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), out_(std::move(out)),
      premultipliedSource_(premultipliedSource) {
    columnOf_.resize(size_t(sourceWidth_));
    // Ten columns shrunk to four map to 0,0,0,1,1,2,2,2,3,3. The product is taken in 64 bits, as
    // it can exceed an int.
    for (int x = 0; x < sourceWidth_; ++x)
        columnOf_[size_t(x)] = static_cast<int>(int64_t(x) * out_->width() / sourceWidth_);
    sums_.assign(size_t(out_->width()) * 4, 0);
    counts_.assign(size_t(out_->width()), 0);
}

void ScaledRaster::addRow(int y, const uint8_t* rgba) {
    if (y < 0 || y >= sourceHeight_) return;
    const int row = static_cast<int>(int64_t(y) * out_->height() / sourceHeight_);
    // Going back to an output row already flushed would overwrite its mean, hence the need for
    // rows in order.
    if (row != openRow_) flushRow();
    openRow_ = row;
    for (int x = 0; x < sourceWidth_; ++x, rgba += 4) {
        const size_t o = size_t(columnOf_[size_t(x)]);
        uint32_t* s = &sums_[o * 4];
        for (int c = 0; c < 4; ++c) s[c] += premultiplied(rgba, c);
        ++counts_[o];
    }
}

void ScaledRaster::flushRow() {
    if (openRow_ < 0) return;
    uint8_t* o = out_->row(openRow_);
    for (size_t x = 0; x < counts_.size(); ++x, o += 4) {
        const uint32_t n = counts_[x];
        if (!n) continue;
        // Half the count is added to round to nearest: a sum of 10 over 4 pixels gives 3.
        for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sums_[x * 4 + size_t(c)] + n / 2) / n);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    std::fill(counts_.begin(), counts_.end(), 0);
    openRow_ = -1;
}

void ScaledRaster::addPixels(int y, int x0, int step, const uint8_t* row) {
    if (y < 0 || y >= sourceHeight_ || step <= 0) return;
    uint8_t* outRow = out_->row(static_cast<int>(int64_t(y) * out_->height() / sourceHeight_));
    for (int x = std::max(x0, 0); x < sourceWidth_; x += step) {
        const uint8_t* rgba = row + size_t(x) * 4;
        uint8_t* o = outRow + size_t(columnOf_[size_t(x)]) * 4;
        for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>(premultiplied(rgba, c));
    }
}

std::shared_ptr<Bitmap> ScaledRaster::finish() {
    // No later row comes to close the last output row. Afterwards out_ is null, so the raster must
    // not be fed or asked its size.
    flushRow();
    return std::move(out_);
}

}  // namespace platform
