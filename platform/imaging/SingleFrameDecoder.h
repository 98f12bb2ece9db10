#pragma once
#include "platform/imaging/ImageDecoder.h"

namespace platform {

// A format of one picture per file, whose header was read when it opened.
class SingleFrameDecoder : public ImageDecoder {
public:
    SingleFrameDecoder(ImageBytes bytes, ImageFrameInfo info) : bytes_(std::move(bytes)), info_(info) {}

    size_t frameCount() const override { return 1; }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override {
        if (index != 0) return std::nullopt;
        return info_;
    }

protected:
    const std::vector<uint8_t>& bytes() const { return *bytes_; }

private:
    ImageBytes bytes_;
    ImageFrameInfo info_;
};

}  // namespace platform
