#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/ImageDecoder.h"

namespace platform {

// The pictures of one file or block of bytes: how many there are, what each
// says about itself, each one's pixels and a small upright thumbnail. The
// format is told by the first bytes: JPEG, PNG, GIF, WebP, TIFF, HEIC, BMP. A file
// that is none of them, or whose headers are damaged or announce a picture
// over Bitmap's limits, makes no source.
class ImageSource {
public:
    // Files larger than this are not read as pictures.
    static constexpr uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

    static std::unique_ptr<ImageSource> createWithPath(const std::string& path);
    static std::unique_ptr<ImageSource> createWithData(std::vector<uint8_t> bytes);

    size_t count() const { return decoder_->frameCount(); }
    std::optional<ImageFrameInfo> propertiesAtIndex(size_t index) const { return decoder_->frameInfo(index); }
    // The stored pixels of a picture; null when it cannot be decoded, or
    // when decoding it would take more memory than DecodeBudget allows. With
    // a smallest long side above 0 the picture may come smaller, its long
    // side still at least that many pixels (a large picture is then never
    // held whole).
    std::shared_ptr<Bitmap> createImageAtIndex(size_t index, int minLongSide = 0) {
        return decode(index, minLongSide);
    }
    // The picture turned upright by its orientation and shrunk to at most
    // maxPixelSize on its long side (never enlarged); the decoder may read a
    // smaller version of the picture for it. Null when it cannot be decoded.
    std::shared_ptr<Bitmap> createThumbnailAtIndex(size_t index, int maxPixelSize);

    explicit ImageSource(std::unique_ptr<ImageDecoder> decoder) : decoder_(std::move(decoder)) {}

private:
    // The decode, within the process's decode budget.
    std::shared_ptr<Bitmap> decode(size_t index, int minLongSide);

    std::unique_ptr<ImageDecoder> decoder_;
};

// Draws stored pixels of an orientation upright into a new bitmap of the
// given output size; null when that size is not allowed.
std::shared_ptr<Bitmap> drawUpright(const Bitmap& stored, int orientation, int width, int height);

}  // namespace platform
