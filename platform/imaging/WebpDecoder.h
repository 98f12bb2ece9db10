#pragma once
#include <memory>

#include "platform/imaging/ImageDecoder.h"

namespace platform {

// WebP through libwebp; animated files through its animation decoder, whose
// frames come out composed on the canvas.
class WebpDecoder : public ImageDecoder {
public:
    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return frameCount_; }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;

    struct Animation;
    WebpDecoder(ImageBytes bytes, int width, int height, size_t frameCount);
    ~WebpDecoder() override;

private:
    ImageBytes bytes_;
    int width_ = 0;
    int height_ = 0;
    size_t frameCount_ = 1;
    std::unique_ptr<Animation> animation_;
    size_t nextFrame_ = 0;
};

}  // namespace platform
