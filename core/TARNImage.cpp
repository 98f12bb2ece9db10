#include "core/TARNImage.h"

#include <cmath>

#include "core/UIImageExtension.h"
#include "core/UIImageGIFExtension.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/UIImage.h"

using platform::Rect;
using platform::Size;
using platform::UIImage;

namespace {

bool exceeds(const UIImage& image, double maxSize) {
    return image.size().width > maxSize || image.size().height > maxSize;
}

std::shared_ptr<UIImage> redrawIntoSquare(const std::shared_ptr<UIImage>& image, double side) {
    Size box{side, side};
    return UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &box, nullptr);
}

// The maximum as the whole number it is used as; a value that is no number
// counts as 0.
double wholeMaximum(double maxSize) { return std::isfinite(maxSize) ? std::trunc(maxSize) : 0.0; }

std::shared_ptr<UIImage> animatedFile(const std::string& path) {
    const double duration = UIImageGIFExtension::animationDurationPath(path);
    return UIImageGIFExtension::animatedImageWithAnimatedGIFPathDuration(path, duration);
}

// The size a picture of W x H takes in a square box, as the redraw into the
// box makes it: the box's height and the width that keeps the ratio, or the
// box's width and the matching height when that width does not fit.
Size fittedInSquare(double width, double height, double side) {
    const double fittedWidth = std::trunc(side / height * width);
    if (side >= fittedWidth) return Size{fittedWidth, side};
    return Size{side, std::trunc(side / width * height)};
}

}  // namespace

std::shared_ptr<UIImage> TARNImage::reduceImageFilePath(const std::string& path) {
    if (UIImageGIFExtension::imageIsAnimatePath(path)) {
        const double duration = UIImageGIFExtension::animationDurationPath(path);
        UIImageExtension::cancellationPoint();
        return UIImageGIFExtension::animatedImageWithAnimatedGIFPathDuration(path, duration);
    }
    auto source = platform::ImageSource::createWithPath(path);
    const auto info = source ? source->propertiesAtIndex(0) : std::nullopt;
    if (!info) return nullptr;
    const bool sideways = platform::orientationIsSideways(info->orientation);
    const double width = sideways ? info->pixelHeight : info->pixelWidth;
    const double height = sideways ? info->pixelWidth : info->pixelHeight;
    if (width <= kMaxSide && height <= kMaxSide) {
        auto image = UIImage::imageWithCGImage(source->createImageAtIndex(0), 1.0, info->orientation);
        UIImageExtension::cancellationPoint();
        return image;
    }
    // A large picture is read shrunk to about the box, never whole, then
    // drawn at the size the box gives it.
    auto image = UIImage::imageWithCGImage(source->createImageAtIndex(0, static_cast<int>(kMaxSide)), 1.0,
                                           info->orientation);
    UIImageExtension::cancellationPoint();
    return UIImageExtension::scaleImageSizeErrMsg(image, fittedInSquare(width, height, kMaxSide), nullptr);
}

std::shared_ptr<UIImage> TARNImage::reduceImageWithUIImage(const std::shared_ptr<UIImage>& image) {
    if (!image || !exceeds(*image, kMaxSide)) return image;
    return redrawIntoSquare(image, kMaxSide);
}

std::shared_ptr<UIImage> TARNImage::reducedImageFileMaxSize(const std::string& path, double maxSize) {
    if (UIImageGIFExtension::imageIsAnimatePath(path)) return animatedFile(path);
    auto image = UIImage::imageWithContentsOfFile(path);
    if (!image) return nullptr;
    const double side = wholeMaximum(maxSize);
    if (!exceeds(*image, side)) return nullptr;
    return redrawIntoSquare(image, side);
}

std::shared_ptr<UIImage> TARNImage::reducedImageMaxSize(const std::shared_ptr<UIImage>& image, double maxSize) {
    const double side = wholeMaximum(maxSize);
    if (!image || !exceeds(*image, side)) return nullptr;
    return redrawIntoSquare(image, side);
}

bool TARNImage::canReduceImageFileMaxSize(const std::string& path, double maxSize) {
    if (UIImageGIFExtension::imageIsAnimatePath(path)) return true;
    auto image = UIImage::imageWithContentsOfFile(path);
    return image && exceeds(*image, wholeMaximum(maxSize));
}
