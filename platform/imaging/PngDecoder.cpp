#include "platform/imaging/PngDecoder.h"

#include <cstring>

#include <png.h>

namespace platform {
namespace {

// The simplified reader's state, freed on every path.
struct PngImage {
    png_image image;
    PngImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

bool beginRead(PngImage& png, const std::vector<uint8_t>& bytes) {
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) return false;
    return Bitmap::dimensionsAllowed(png.image.width, png.image.height);
}

}  // namespace

bool PngDecoder::matches(const std::vector<uint8_t>& b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

std::unique_ptr<ImageDecoder> PngDecoder::open(ImageBytes bytes) {
    PngImage png;
    if (!beginRead(png, *bytes)) return nullptr;
    ImageFrameInfo info;
    info.pixelWidth = static_cast<int>(png.image.width);
    info.pixelHeight = static_cast<int>(png.image.height);
    return std::make_unique<PngDecoder>(std::move(bytes), info);
}

std::shared_ptr<Bitmap> PngDecoder::decodeFrame(size_t index, int) {
    if (index != 0) return nullptr;
    PngImage png;
    if (!beginRead(png, bytes())) return nullptr;
    png.image.format = PNG_FORMAT_RGBA;
    auto out = Bitmap::create(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
    if (!out) return nullptr;
    if (!png_image_finish_read(&png.image, nullptr, out->data(), static_cast<png_int_32>(out->bytesPerRow()), nullptr))
        return nullptr;
    out->premultiplyAlpha();
    return out;
}

}  // namespace platform
