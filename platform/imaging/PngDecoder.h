#pragma once
#include "platform/imaging/SingleFrameDecoder.h"

namespace platform {

// PNG through libpng, one frame: the header by its simplified reader, the
// pixels row by row, shrunk as they are read when a smaller picture is asked
// for (an interlaced picture pass by pass).
class PngDecoder : public SingleFrameDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    using SingleFrameDecoder::SingleFrameDecoder;
};

}  // namespace platform
