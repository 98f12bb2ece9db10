#pragma once
#include "platform/imaging/SingleFrameDecoder.h"

namespace platform {

// JPEG through libjpeg-turbo; the orientation comes from the EXIF block
// (APP1) read with libexif. Large pictures decode at 1/2, 1/4 or 1/8 scale
// when a smaller picture is asked for. A file of more scans than real
// encoders write is refused when it passes the limit.
class JpegDecoder : public SingleFrameDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    JpegDecoder(ImageBytes bytes, ImageFrameInfo info, bool progressive)
        : SingleFrameDecoder(std::move(bytes), info), progressive_(progressive) {}

private:
    bool progressive_ = false;
};

}  // namespace platform
