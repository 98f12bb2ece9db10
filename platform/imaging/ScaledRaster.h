#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/Bitmap.h"

namespace platform {

// A picture made smaller while its rows are read, so that the whole picture
// is never held: rows given top first are averaged into the output (each
// output pixel the mean of the source pixels it covers); pixels given in any
// order (an interlaced pass) are sampled, the last one read for an output
// pixel kept. Sources give RGBA, straight or already premultiplied.
class ScaledRaster {
public:
    // The output size for a source whose long side is to be at least
    // minLongSide (0: the source's own size); never larger than the source.
    static void outputSize(int width, int height, int minLongSide, int& outWidth, int& outHeight);

    // Null when the output size is not allowed.
    static std::unique_ptr<ScaledRaster> create(int sourceWidth, int sourceHeight, int outWidth, int outHeight,
                                                bool premultipliedSource = false);
    ScaledRaster(int sourceWidth, int sourceHeight, std::shared_ptr<Bitmap> out, bool premultipliedSource);

    // One whole source row (width x 4 bytes); rows come top first.
    void addRow(int y, const uint8_t* rgba);
    // The pixels of a whole-width source row (width x 4 bytes) at x = x0,
    // x0 + step, ...: one interlaced pass's share of the row.
    void addPixels(int y, int x0, int step, const uint8_t* row);
    // The output (premultiplied); the raster is spent.
    std::shared_ptr<Bitmap> finish();

    int outWidth() const { return out_->width(); }
    int outHeight() const { return out_->height(); }
    // Bytes the raster works in beside its source: the output and its sums.
    static uint64_t workingBytes(int outWidth);

private:
    void flushRow();
    uint32_t premultiplied(const uint8_t* rgba, int component) const;

    const int sourceWidth_, sourceHeight_;
    std::shared_ptr<Bitmap> out_;
    std::vector<int> columnOf_;      // source column -> output column
    std::vector<uint32_t> sums_;     // premultiplied sums of the open output row
    std::vector<uint32_t> counts_;
    int openRow_ = -1;
    const bool premultipliedSource_;
};

}  // namespace platform
