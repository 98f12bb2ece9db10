#pragma once
#include <memory>

#include "platform/imaging/ImageDecoder.h"

namespace platform {

// WebP through libwebp; a still picture shrunk by the library as it decodes
// when a smaller one is asked for; animated files through its animation
// decoder, whose frames come out composed on the canvas.
class WebpDecoder : public ImageDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return frameCount_; }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    struct Animation;
    WebpDecoder(ImageBytes bytes, int width, int height, size_t frameCount, bool lossless = false);
    ~WebpDecoder() override;

private:
    ImageBytes bytes_;
    int width_ = 0;
    int height_ = 0;
    size_t frameCount_ = 1;
    bool lossless_ = false;
    std::unique_ptr<Animation> animation_;
    size_t nextFrame_ = 0;
};

}  // namespace platform
