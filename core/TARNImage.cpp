#include "core/TARNImage.h"

#include <cmath>

#include "core/UIImageExtension.h"
#include "core/UIImageGIFExtension.h"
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

}  // namespace

std::shared_ptr<UIImage> TARNImage::reduceImageFilePath(const std::string& path) {
    if (UIImageGIFExtension::imageIsAnimatePath(path)) {
        const double duration = UIImageGIFExtension::animationDurationPath(path);
        UIImageExtension::cancellationPoint();
        return UIImageGIFExtension::animatedImageWithAnimatedGIFPathDuration(path, duration);
    }
    auto image = UIImage::imageWithContentsOfFile(path);
    UIImageExtension::cancellationPoint();
    if (image && exceeds(*image, kMaxSide)) return redrawIntoSquare(image, kMaxSide);
    return image;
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
