#pragma once
#include "platform/ui/ImageDecoder.h"

namespace platform {

// JPEG through libjpeg-turbo; the orientation comes from the EXIF block
// (APP1) read with libexif. Large pictures decode at 1/2, 1/4 or 1/8 scale
// when a smaller picture is asked for.
class JpegDecoder : public ImageDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return 1; }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    JpegDecoder(ImageBytes bytes, ImageFrameInfo info) : bytes_(std::move(bytes)), info_(info) {}

private:
    ImageBytes bytes_;
    ImageFrameInfo info_;
};

}  // namespace platform
