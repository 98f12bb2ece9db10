#pragma once
#include "platform/ui/ImageDecoder.h"

namespace platform {

// PNG through libpng's simplified reader (its own error handling); one frame.
class PngDecoder : public ImageDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return 1; }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    PngDecoder(ImageBytes bytes, ImageFrameInfo info) : bytes_(std::move(bytes)), info_(info) {}

private:
    ImageBytes bytes_;
    ImageFrameInfo info_;
};

}  // namespace platform
