#pragma once
#include "platform/imaging/ImageDecoder.h"

namespace platform {

// TIFF through libtiff's RGBA reader, one frame per directory (page), read a
// band of rows at a time and shrunk as it is read when a smaller picture is
// asked for; the orientation comes from the page's orientation tag.
class TiffDecoder : public ImageDecoder {
public:
    // At most this many pages are counted.
    static constexpr size_t kMaxPages = 1000;

    static bool matches(const std::vector<uint8_t>& bytes);
    static std::unique_ptr<ImageDecoder> open(ImageBytes bytes);

    size_t frameCount() const override { return pages_.size(); }
    std::optional<ImageFrameInfo> frameInfo(size_t index) const override;
    std::shared_ptr<Bitmap> decodeFrame(size_t index, int minLongSide) override;
    uint64_t workingBytes(size_t index, int minLongSide) const override;

    TiffDecoder(ImageBytes bytes, std::vector<ImageFrameInfo> pages, std::vector<uint64_t> chunkBytes)
        : bytes_(std::move(bytes)), pages_(std::move(pages)), chunkBytes_(std::move(chunkBytes)) {}

private:
    // The rows read at once: about this many bytes of them.
    static constexpr uint64_t kBandBytes = 32ull * 1024 * 1024;
    static int bandRows(int width, int height);

    ImageBytes bytes_;
    std::vector<ImageFrameInfo> pages_;
    std::vector<uint64_t> chunkBytes_;  // a page's largest strip or tile
};

}  // namespace platform
