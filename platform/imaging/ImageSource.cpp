/*
 * Chooses a decoder from a file's first bytes and serves pictures and thumbnails through it. Full
 * pictures and thumbnails both go through decode, which reserves memory before the decoder starts.
 * A thumbnail is then redrawn by drawUpright, which the HEIC writer uses too.
 */
#include "platform/imaging/ImageSource.h"

#include <algorithm>
#include <cmath>

#include "platform/services/FileManager.h"
#include "platform/imaging/BitmapContext.h"
#include "platform/imaging/BmpDecoder.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/GifDecoder.h"
#include "platform/imaging/HeifDecoder.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/PngDecoder.h"
#include "platform/imaging/TiffDecoder.h"
#include "platform/imaging/WebpDecoder.h"

namespace platform {

std::unique_ptr<ImageSource> ImageSource::createWithPath(const std::string& path) {
    // Only regular files, and none larger than a picture may be.
    auto bytes = FileManager::readFile(path, kMaxFileBytes);
    if (!bytes || bytes->empty()) return nullptr;
    return createWithData(std::move(*bytes));
}

std::unique_ptr<ImageSource> ImageSource::createWithData(std::vector<uint8_t> data) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    std::unique_ptr<ImageDecoder> decoder;
    // The first format that matches is final: if its decoder refuses the file, no other is tried.
    // The decoder shares ownership of the bytes, so no second copy is made.
    if (JpegDecoder::matches(*bytes)) decoder = JpegDecoder::open(bytes);
    else if (PngDecoder::matches(*bytes)) decoder = PngDecoder::open(bytes);
    else if (GifDecoder::matches(*bytes)) decoder = GifDecoder::open(bytes);
    else if (WebpDecoder::matches(*bytes)) decoder = WebpDecoder::open(bytes);
    else if (TiffDecoder::matches(*bytes)) decoder = TiffDecoder::open(bytes);
    else if (HeifDecoder::matches(*bytes)) decoder = HeifDecoder::open(bytes);
    else if (BmpDecoder::matches(*bytes)) decoder = BmpDecoder::open(bytes);
    if (!decoder || decoder->frameCount() == 0) return nullptr;
    return std::make_unique<ImageSource>(std::move(decoder));
}

std::shared_ptr<Bitmap> ImageSource::createThumbnailAtIndex(size_t index, int maxPixelSize) {
    const auto info = decoder_->frameInfo(index);
    if (!info || maxPixelSize <= 0) return nullptr;
    // Asking for a long side of at least maxPixelSize lets the decoder shrink early and still
    // leave enough pixels for the final drawing.
    auto stored = decode(index, maxPixelSize);
    if (!stored) return nullptr;
    // The size follows the picture's own, not that of the shrunk read.
    const bool sideways = orientationIsSideways(info->orientation);
    const double shownWidth = sideways ? info->pixelHeight : info->pixelWidth;
    const double shownHeight = sideways ? info->pixelWidth : info->pixelHeight;
    // A 4000 x 3000 picture marked Right is shown as 3000 x 4000; with a limit of 1000 the factor
    // is 0.25 and the result 750 x 1000. The minimum of 1 below keeps very thin pictures from
    // rounding to an empty side.
    const double factor = std::min(1.0, maxPixelSize / std::max(shownWidth, shownHeight));
    const int width = std::max(1, static_cast<int>(std::lround(shownWidth * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(shownHeight * factor)));
    return drawUpright(*stored, info->orientation, width, height);
}

std::shared_ptr<Bitmap> ImageSource::decode(size_t index, int minLongSide) {
    // The lease lasts until this function returns, so it covers the decoder's working memory but
    // not the later life of the returned bitmap.
    auto lease = DecodeBudget::acquire(decoder_->workingBytes(index, minLongSide));
    if (!lease) return nullptr;
    return decoder_->decodeFrame(index, minLongSide);
}

std::shared_ptr<Bitmap> drawUpright(const Bitmap& stored, int orientation, int width, int height) {
    auto context = BitmapContext::create(width, height);
    if (!context) return nullptr;
    const Size output{double(width), double(height)};
    // The transform has to be in place before drawing. The image is scaled to the rectangle, so
    // stored may be a reduced decode of the picture.
    context->concatCTM(orientationTransform(orientation, output));
    context->drawImage(stored, orientedRect(orientation, Rect(Point{}, output)));
    return context->makeImage();
}

}  // namespace platform
