#pragma once
#include "platform/imaging/SingleFrameDecoder.h"

namespace platform {

// HEIC / HEIF through libheif: the primary picture, already turned and
// mirrored as the file says (its orientation is up). The library decodes
// the whole picture; it is shrunk on the way out when a smaller one is asked
// for.
class HeifDecoder : public SingleFrameDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);
    // Starts libheif once per process (its decoders and encoders register
    // then); the reader and the writer call it before their first use.
    static void initLibrary();

    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    using SingleFrameDecoder::SingleFrameDecoder;
};

}  // namespace platform
