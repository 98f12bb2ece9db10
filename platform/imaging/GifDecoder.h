#pragma once
#include <memory>

#include "platform/imaging/ImageDecoder.h"

namespace platform {

// GIF through giflib. Every frame comes out as the whole logical screen with
// the earlier frames under it (disposal and transparency applied). Frames are
// decoded in order; asking for an earlier frame starts again from the top.
class GifDecoder : public ImageDecoder {
public:
    // At most this many frames are counted; the rest of a file is ignored.
    static constexpr size_t kMaxFrames = 10000;

    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return frames_.size(); }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    struct Frame {
        int left = 0, top = 0, width = 0, height = 0;
        bool hasControl = false;
        int delay = 0;  // hundredths of a second
        int disposal = 0;
        int transparent = -1;
    };
    struct Cursor;

    GifDecoder(ImageBytes bytes, int width, int height, std::vector<Frame> frames);
    ~GifDecoder() override;

private:
    bool restart();

    ImageBytes bytes_;
    int width_ = 0;
    int height_ = 0;
    std::vector<Frame> frames_;
    std::unique_ptr<Cursor> cursor_;
};

}  // namespace platform
