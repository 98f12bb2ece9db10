#pragma once
#include "platform/imaging/SingleFrameDecoder.h"

namespace platform {

// PNG through libpng's simplified reader (its own error handling); one frame.
class PngDecoder : public SingleFrameDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    using SingleFrameDecoder::SingleFrameDecoder;
};

}  // namespace platform
