#pragma once
#include "platform/imaging/SingleFrameDecoder.h"

namespace platform {

// BMP through libavcodec's decoder; one frame. The dimensions are read from
// the file's own header and checked before the decoder sees the file.
class BmpDecoder : public SingleFrameDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    using SingleFrameDecoder::SingleFrameDecoder;
};

}  // namespace platform
