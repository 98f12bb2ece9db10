#pragma once
#include "platform/ui/ImageDecoder.h"

namespace platform {

// HEIC / HEIF through libheif: the primary picture, already turned and
// mirrored as the file says (its orientation is up).
class HeifDecoder : public ImageDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return 1; }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    HeifDecoder(ImageBytes bytes, ImageFrameInfo info) : bytes_(std::move(bytes)), info_(info) {}

private:
    ImageBytes bytes_;
    ImageFrameInfo info_;
};

}  // namespace platform
