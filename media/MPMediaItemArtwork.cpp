#include "media/MPMediaItemArtwork.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/UIImage.h"

using namespace platform;

std::shared_ptr<MPMediaItemArtwork> MPMediaItemArtwork::artworkWithData(std::vector<uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxBytes) return nullptr;
    auto source = ImageSource::createWithData(bytes);
    if (!source || source->count() == 0) return nullptr;
    const auto info = source->propertiesAtIndex(0);
    if (!info) return nullptr;
    const bool sideways = orientationIsSideways(info->orientation);
    const Size bounds{double(sideways ? info->pixelHeight : info->pixelWidth),
                      double(sideways ? info->pixelWidth : info->pixelHeight)};
    if (bounds.width * bounds.height > kMaxPixels) return nullptr;
    return std::make_shared<MPMediaItemArtwork>(std::move(bytes), bounds);
}

std::shared_ptr<UIImage> MPMediaItemArtwork::imageWithSize(Size size) const {
    if (size.width < 1 || size.height < 1 || bounds_.width < 1 || bounds_.height < 1) return nullptr;
    const double scale = std::min(size.width / bounds_.width, size.height / bounds_.height);
    const int width = std::max(1, int(std::lround(bounds_.width * scale)));
    const int height = std::max(1, int(std::lround(bounds_.height * scale)));
    auto source = ImageSource::createWithData(bytes_);
    if (!source) return nullptr;
    // Decoded no larger than needed, then drawn at the fitted size.
    auto upright = source->createThumbnailAtIndex(0, std::max(width, height));
    if (!upright) return nullptr;
    if (upright->width() == width && upright->height() == height) return UIImage::imageWithCGImage(upright);
    auto drawn = drawUpright(*upright, UIImageOrientationUp, width, height);
    return drawn ? UIImage::imageWithCGImage(drawn) : nullptr;
}
