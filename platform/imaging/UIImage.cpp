/*
 * Makes pictures known by a name, holding pixels or holding frames. Files and bytes both pass
 * through firstPicture, which takes the first image of a source with its orientation, and then
 * through the pixel constructor, where the size in points is worked out.
 */
#include "platform/imaging/UIImage.h"

#include "platform/imaging/ImageSource.h"

namespace platform {
namespace {

// Both the properties and the pixels must be there. At scale 1.0 a point is one stored pixel.
std::shared_ptr<UIImage> firstPicture(std::unique_ptr<ImageSource> source) {
    if (!source) return nullptr;
    auto info = source->propertiesAtIndex(0);
    auto pixels = source->createImageAtIndex(0);
    if (!info || !pixels) return nullptr;
    return UIImage::imageWithCGImage(std::move(pixels), 1.0, info->orientation);
}

}  // namespace

UIImage::UIImage(std::shared_ptr<const Bitmap> pixels, double scale, int orientation)
    : scale_(scale > 0 ? scale : 1.0), orientation_(orientation), pixels_(std::move(pixels)) {
    if (pixels_) {
        // A sideways picture swaps its sides: 4000x3000 stored pixels at scale 2 measure 1500x2000
        // points. The division uses scale_, which is above zero even when the scale given was not.
        const bool sideways = orientationIsSideways(orientation_);
        const double w = sideways ? pixels_->height() : pixels_->width();
        const double h = sideways ? pixels_->width() : pixels_->height();
        size_ = Size{w / scale_, h / scale_};
    }
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    // The name is not looked up here, and the size stays at its default.
    return std::make_shared<UIImage>(name, Size{});
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    return firstPicture(ImageSource::createWithPath(path));
}

std::shared_ptr<UIImage> UIImage::imageWithData(std::vector<uint8_t> bytes) {
    return firstPicture(ImageSource::createWithData(std::move(bytes)));
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(std::shared_ptr<const Bitmap> pixels, double scale,
                                                   int orientation) {
    if (!pixels) return nullptr;
    return std::make_shared<UIImage>(std::move(pixels), scale, orientation);
}

std::shared_ptr<UIImage> UIImage::animatedImageWithImages(std::vector<std::shared_ptr<UIImage>> images,
                                                          double duration) {
    // Only the first frame is checked, since size, scale, pixels and orientation come from it;
    // later ones are kept as given.
    if (images.empty() || !images.front()) return nullptr;
    // The default constructor is private, so make_shared could not call it.
    std::shared_ptr<UIImage> image(new UIImage());
    image->size_ = images.front()->size();
    image->scale_ = images.front()->scale();
    image->pixels_ = images.front()->CGImage();
    image->orientation_ = images.front()->imageOrientation();
    // Moved only after the first frame has been read, as the list is spent afterwards.
    image->images_ = std::move(images);
    image->duration_ = duration;
    return image;
}

}  // namespace platform
