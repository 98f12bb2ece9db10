#pragma once
#include "platform/imaging/SingleFrameDecoder.h"

namespace platform {

// BMP through libavcodec's decoder; one frame. The dimensions are read from
// the file's own header and checked before the decoder sees the file. The
// library decodes the whole picture; it is shrunk on the way out when a
// smaller one is asked for.
class BmpDecoder : public SingleFrameDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    using SingleFrameDecoder::SingleFrameDecoder;
};

}  // namespace platform
