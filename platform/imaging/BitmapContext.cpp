#include "platform/imaging/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height) {
    auto bitmap = Bitmap::create(width, height);
    if (!bitmap) return nullptr;
    return std::make_unique<BitmapContext>(std::move(bitmap));
}

void BitmapContext::drawImage(const Bitmap& image, const Rect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0 || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    const AffineTransform toUser = ctm_.inverted();
    if (ctm_.determinant() == 0.0) return;
    const int iw = image.width(), ih = image.height();
    const double sx = iw / rect.width(), sy = ih / rect.height();
    // Source pixels per output pixel decide how many samples each output pixel
    // averages (at most 8 x 8).
    const double spread = std::max(sx, sy) / std::sqrt(std::abs(ctm_.determinant()));
    const int samples = std::clamp(static_cast<int>(std::ceil(spread - 1e-9)), 1, 8);
    const int W = width(), H = height();
    // Picture coordinates are affine in the output column: per row, find
    // where each sample of column 0 falls, then step along the row.
    const double du = toUser.a * sx, dv = -toUser.b * sy;
    std::vector<double> rowU(size_t(samples) * size_t(samples)), rowV(rowU.size());
    const int total = samples * samples;
    for (int row = 0; row < H; ++row) {
        for (int j = 0, s = 0; j < samples; ++j)
            for (int i = 0; i < samples; ++i, ++s) {
                const Point user = toUser.apply(Point{(i + 0.5) / samples, H - row - (j + 0.5) / samples});
                rowU[size_t(s)] = (user.x - rect.x()) * sx;
                rowV[size_t(s)] = (rect.maxY() - user.y) * sy;
            }
        uint8_t* out = bitmap_->row(row);
        for (int col = 0; col < W; ++col) {
            unsigned sum[4] = {0, 0, 0, 0};
            int hits = 0;
            for (int s = 0; s < total; ++s) {
                const double u = rowU[size_t(s)] + col * du;
                const double v = rowV[size_t(s)] + col * dv;
                if (!(u >= 0 && v >= 0 && u < iw && v < ih)) continue;
                const uint8_t* p = image.row(static_cast<int>(v)) + static_cast<size_t>(u) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += p[c];
                ++hits;
            }
            if (hits == 0) continue;
            // Samples outside the picture keep what lies under them, so the
            // picture's edges blend only where they cover part of a pixel.
            uint8_t* o = out + static_cast<size_t>(col) * 4;
            if (hits == total) {
                for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
            } else {
                for (int c = 0; c < 4; ++c)
                    o[c] = static_cast<uint8_t>((sum[c] + o[c] * (total - hits) + total / 2) / total);
            }
        }
    }
}

std::shared_ptr<Bitmap> BitmapContext::makeImage() const { return std::make_shared<Bitmap>(*bitmap_); }

}  // namespace platform
