#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/imaging/Bitmap.h"

namespace platform {

// What a picture file says about one of its frames, read without decoding it.
struct ImageFrameInfo {
    int pixelWidth = 0;   // stored pixels
    int pixelHeight = 0;
    int orientation = 0;  // UIImageOrientation of the stored pixels
    // GIF frames only: the frame's delay in seconds (hundredths / 100).
    std::optional<double> gifDelayTime;
};

// The bytes of a picture file, shared by a source and its decoder.
using ImageBytes = std::shared_ptr<const std::vector<uint8_t>>;

// One picture format read by its library. A decoder is made from the whole
// file; making it reads and checks the headers (dimensions over Bitmap's
// limits refuse the file), decoding a frame allocates its pixels. A decode
// stops early, with no picture, when its worker is cancelled.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    virtual size_t frameCount() const = 0;
    virtual std::optional<ImageFrameInfo> frameInfo(size_t index) const = 0;
    // The frame's stored pixels (not turned by the orientation). With a
    // smallest long side above 0 a decoder may answer a smaller picture whose
    // long side is still at least that many pixels. Null when the frame
    // cannot be decoded.
    virtual std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide = 0) = 0;
    // The most memory decodeFrame works in for that request (its pixels and
    // the library's buffers); by default the frame's pixels twice over.
    virtual uint64_t workingBytes(size_t index, int minLongSide) const {
        const auto info = frameInfo(index);
        (void)minLongSide;
        return info ? uint64_t(info->pixelWidth) * uint64_t(info->pixelHeight) * 8 : 0;
    }
};

}  // namespace platform
