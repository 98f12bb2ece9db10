#pragma once
#include "platform/imaging/ImageDecoder.h"

namespace platform {

// TIFF through libtiff's RGBA reader, one frame per directory (page); the
// orientation comes from the page's orientation tag.
class TiffDecoder : public ImageDecoder {
public:
    // At most this many pages are counted.
    static constexpr size_t kMaxPages = 1000;

    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return pages_.size(); }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    TiffDecoder(ImageBytes bytes, std::vector<ImageFrameInfo> pages) : bytes_(std::move(bytes)), pages_(std::move(pages)) {}

private:
    ImageBytes bytes_;
    std::vector<ImageFrameInfo> pages_;
};

}  // namespace platform
