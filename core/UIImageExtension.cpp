/*
 * Redraws pictures into fresh bitmap contexts so that the result is upright, makes thumbnails of
 * picture and video files, and draws pictures from callbacks. Path and URL forms only load or
 * resolve the file and pass it to the form that takes a picture. Crops, flips and turns run
 * through imageWithImageInRectSizeErrMsg, while plain scaling draws by itself. Pictures drawn by
 * callback under an identifier are kept in one shared cache and looked up there before any
 * drawing.
 */
#include "core/UIImageExtension.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "core/NSURLExtension.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/BitmapContext.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/NSCache.h"
#include "platform/imaging/UIImage.h"
#include "platform/imaging/VideoFrameReader.h"

using platform::AffineTransform;
using platform::BitmapContext;
using platform::Rect;
using platform::Size;
using platform::UIImage;

namespace {

// Works out to 1.0, in seconds from the start of the video.
constexpr double kVideoThumbnailSecond = 15.0 / 15.0;

void setError(std::string* errMsg, const char* text) {
    if (errMsg) *errMsg = text;
}

// The whole part of a length; 0 for lengths that are not finite numbers or
// are out of the range a bitmap can have, so that such a size ends in the
// context error instead of an undefined conversion.
int wholePixels(double value) {
    // NaN compares false with everything, so the two range tests alone would let it through to the
    // cast. Fractions are cut, not rounded: 99.9 gives 99.
    if (!std::isfinite(value) || value < 0 || value > static_cast<double>(platform::Bitmap::kMaxSide)) return 0;
    return static_cast<int>(value);
}

// At scale 1.0 the size in points of the result equals its size in pixels.
std::shared_ptr<UIImage> uprightImage(const std::shared_ptr<const platform::Bitmap>& pixels) {
    return UIImage::imageWithCGImage(pixels, 1.0, platform::UIImageOrientationUp);
}

// Draws the whole upright picture into a context of its own size with the
// extra transform, then takes the result.
std::shared_ptr<UIImage> redrawWith(const std::shared_ptr<UIImage>& image, bool swapSides,
                                    AffineTransform (*transform)(double width, double height)) {
    if (!image) return nullptr;
    // The box is the picture's own pixel size, so this first pass keeps the dimensions and only
    // works the stored orientation into the pixels. The flips and turns below can then ignore
    // orientation.
    Size box{image->size().width * image->scale(), image->size().height * image->scale()};
    auto upright = UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &box, nullptr);
    if (!upright || !upright->CGImage()) return nullptr;
    const auto& pixels = *upright->CGImage();
    // A quarter turn of a 300 x 200 picture needs a 200 x 300 context. The transform receives
    // these new sides, while the drawing rectangle below keeps the picture's own sides, because
    // the transform is applied to it.
    const int width = swapSides ? pixels.height() : pixels.width();
    const int height = swapSides ? pixels.width() : pixels.height();
    auto context = BitmapContext::create(width, height);
    if (!context) return nullptr;
    context->concatCTM(transform(width, height));
    context->drawImage(pixels, Rect(0, 0, pixels.width(), pixels.height()));
    return uprightImage(context->makeImage());
}

}  // namespace

// Called between the costly steps, so a cancelled worker stops before the next one starts. Callers
// get no cancelled result to test for; on other threads the call simply returns.
void UIImageExtension::cancellationPoint() {
    if (platform::WorkerThread::currentIsCancelled()) platform::WorkerThread::exitCurrent();
}

AffineTransform UIImageExtension::transformSize(int orientation, Size size) {
    return platform::orientationTransform(orientation, size);
}

Rect UIImageExtension::rectRect(int orientation, Rect rect) { return platform::orientedRect(orientation, rect); }

std::shared_ptr<UIImage> UIImageExtension::imageWithImageInRectSizeErrMsg(const std::shared_ptr<UIImage>& image,
                                                                          Rect rect, Size* size,
                                                                          std::string* errMsg) {
    if (!image || !image->CGImage()) {
        setError(errMsg, kErrorFailedToLoadFile);
        return nullptr;
    }
    // size() is in points, and scale() brings it to the pixels that the rest of this method counts
    // in.
    if (rect == Rect())
        rect = Rect(0, 0, image->size().width * image->scale(), image->size().height * image->scale());
    Size box;
    if (size) {
        box = *size;
        // Only a size that was passed in can mean the screen; without one the box stays 0 x 0, and
        // so does the output.
        if (box == Size{}) {
            const auto& device = platform::Device::currentDevice();
            box = Size{device.screenWidth(), device.screenHeight()};
        }
    }
    // Fit the box keeping the rectangle's aspect ratio.
    const double W = std::trunc(rect.width()), H = std::trunc(rect.height());
    // A source of 400 x 200 in a 100 x 100 box: the full height would need a width of 100 / 200 *
    // 400 = 200, which does not fit, so the width becomes 100 and the height 100 / 400 * 200 = 50.
    // A source of 200 x 400 fits at the first try, as 50 x 100. A rectangle less than one pixel
    // wide or high skips the divisions and leaves 0 x 0.
    int outWidth = 0, outHeight = 0;
    if (W > 0 && H > 0) {
        const int fittedWidth = wholePixels(box.height / H * W);
        if (box.width >= fittedWidth) {
            outWidth = fittedWidth;
            outHeight = wholePixels(box.height);
        } else {
            outWidth = wholePixels(box.width);
            outHeight = wholePixels(box.width / W * H);
        }
    }
    // Written before the context is made, so the caller's size is changed even when that step
    // fails. A caller that reuses the variable passes the fitted size next time, not its box.
    if (size) *size = Size{double(outWidth), double(outHeight)};
    cancellationPoint();
    auto context = BitmapContext::create(outWidth, outHeight);
    if (!context) {
        setError(errMsg, kErrorFailedToCreateContext);
        return nullptr;
    }
    cancellationPoint();
    const int orientation = image->imageOrientation();
    // The rectangle is given in the directions of the shown picture, but the cut is made in the
    // stored pixels, whose sides are swapped for sideways orientations.
    const Rect stored = rectRect(orientation, rect);
    auto cut = image->CGImage()->cropped(wholePixels(stored.x()), wholePixels(stored.y()),
                                         wholePixels(stored.width()), wholePixels(stored.height()));
    if (!cut) {
        setError(errMsg, kErrorFailedToLoadFile);
        return nullptr;
    }
    const Size output{double(outWidth), double(outHeight)};
    // The transform and the rectangle belong together. For a sideways picture and an output of 400
    // x 300, the pixels are drawn into a 300 x 400 rectangle, which the transform then turns to
    // fill the context. Changing one without the other distorts or misplaces the picture.
    context->concatCTM(transformSize(orientation, output));
    context->drawImage(*cut, rectRect(orientation, Rect(platform::Point{}, output)));
    cancellationPoint();
    auto pixels = context->makeImage();
    cancellationPoint();
    return uprightImage(pixels);
}

std::shared_ptr<UIImage> UIImageExtension::imageWithPathInRectSizeErrMsg(const std::string& path, Rect rect,
                                                                         Size* size, std::string* errMsg) {
    // A null picture needs no test here, since the redraw reports it as kErrorFailedToLoadFile.
    auto image = UIImage::imageWithContentsOfFile(path);
    cancellationPoint();
    return imageWithImageInRectSizeErrMsg(image, rect, size, errMsg);
}

std::shared_ptr<UIImage> UIImageExtension::imageWithUrlInRectSizeErrMsg(const std::string& url, Rect rect,
                                                                        Size* size, std::string* errMsg) {
    // A URL that yields no path gives the same error text as a file that cannot be loaded, so the
    // caller cannot tell them apart.
    const auto path = NSURLExtension::fileURLPath(url);
    if (!path) {
        setError(errMsg, kErrorFailedToLoadFile);
        return nullptr;
    }
    return imageWithPathInRectSizeErrMsg(*path, rect, size, errMsg);
}

std::shared_ptr<UIImage> UIImageExtension::cropImageRectErrMsg(const std::shared_ptr<UIImage>& image, Rect rect,
                                                               std::string*) {
    if (!image) return nullptr;
    const double scale = image->scale();
    Size box = rect.size;
    // The redraw counts in pixels, so at scale 2 an x of 10 points becomes 20. An all-zero
    // rectangle is no empty crop: the redraw takes it as the whole picture, fitted to the screen.
    return imageWithImageInRectSizeErrMsg(
        image, Rect(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale), &box, nullptr);
}

std::shared_ptr<UIImage> UIImageExtension::cropImagePathRectErrMsg(const std::string& path, Rect rect,
                                                                   std::string* errMsg) {
    return cropImageRectErrMsg(UIImage::imageWithContentsOfFile(path), rect, errMsg);
}

std::shared_ptr<UIImage> UIImageExtension::scaleImageSizeErrMsg(const std::shared_ptr<UIImage>& image, Size size,
                                                                std::string* errMsg) {
    if (!image || !image->CGImage()) {
        setError(errMsg, kErrorFailedToLoadFile);
        return nullptr;
    }
    // Both sides are taken as asked, so the aspect ratio changes if the caller's size has another
    // one. There is no cancellation point in this method; a caller on a worker thread has to place
    // its own before the call.
    const int width = wholePixels(size.width), height = wholePixels(size.height);
    auto context = BitmapContext::create(width, height);
    if (!context) {
        setError(errMsg, kErrorFailedToCreateContext);
        return nullptr;
    }
    const int orientation = image->imageOrientation();
    const Size output{double(width), double(height)};
    context->concatCTM(transformSize(orientation, output));
    context->drawImage(*image->CGImage(), rectRect(orientation, Rect(platform::Point{}, output)));
    return uprightImage(context->makeImage());
}

std::shared_ptr<UIImage> UIImageExtension::scaleImagePathSizeErrMsg(const std::string& path, Size size,
                                                                    std::string* errMsg) {
    return scaleImageSizeErrMsg(UIImage::imageWithContentsOfFile(path), size, errMsg);
}

std::shared_ptr<UIImage> UIImageExtension::mirroUpDownImageWithImage(const std::shared_ptr<UIImage>& image) {
    // The move applies to a point first and the sign change second, so y becomes h - y: 10 in a
    // height of 100 lands at 90. The sign change alone would put the picture outside the context.
    return redrawWith(image, false, [](double, double h) { return AffineTransform().scaled(1, -1).translated(0, -h); });
}

std::shared_ptr<UIImage> UIImageExtension::mirroLeftRightImageWithImage(const std::shared_ptr<UIImage>& image) {
    return redrawWith(image, false, [](double w, double) { return AffineTransform().scaled(-1, 1).translated(-w, 0); });
}

std::shared_ptr<UIImage> UIImageExtension::rotateLeftImageWithImage(const std::shared_ptr<UIImage>& image) {
    // The turn takes (x, y) to (-y, x), and the move by w brings that back inside as (w - y, x).
    // Here w is the width of the turned context, which is the height of the picture.
    return redrawWith(image, true, [](double w, double) {
        return AffineTransform().translated(w, 0).rotated(std::numbers::pi / 2);
    });
}

std::shared_ptr<UIImage> UIImageExtension::rotateRightImageWithImage(const std::shared_ptr<UIImage>& image) {
    // The opposite turn gives (y, -x), so the move is along y, by the picture's width: (y, h - x).
    return redrawWith(image, true, [](double, double h) {
        return AffineTransform().translated(0, h).rotated(-std::numbers::pi / 2);
    });
}

std::shared_ptr<UIImage> UIImageExtension::imageWithThumbnailAtPathMaxSize(const std::string& path,
                                                                           unsigned maxSize) {
    auto source = platform::ImageSource::createWithPath(path);
    if (!source) return nullptr;
    // The cap comes before the cast because a large unsigned value, such as 4000000000, does not
    // fit an int. The thumbnail's pixels are taken as already upright; no orientation is applied
    // to them here.
    return uprightImage(source->createThumbnailAtIndex(0, static_cast<int>(std::min<unsigned>(maxSize, 65535))));
}

std::shared_ptr<UIImage> UIImageExtension::imageWithVideoThumbnailAtPathMaxSize(const std::string& path,
                                                                                unsigned maxSize) {
    const int limit = static_cast<int>(std::min<unsigned>(maxSize, 65535));
    return uprightImage(platform::VideoFrameReader::copyFrameAtTime(path, kVideoThumbnailSecond, limit, limit));
}

std::shared_ptr<UIImage> UIImageExtension::imageForSizeWithDrawingBlock(Size size, const DrawingBlock& drawingBlock) {
    const double scale = platform::Device::currentDevice().screenScale().value_or(1.0);
    // Written as a negated test so that NaN is refused together with zero and negative sides.
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    // Rounding up keeps a partly covered last pixel: 10.25 points at scale 2 are 20.5 pixels and
    // get 21.
    auto context = BitmapContext::create(static_cast<int>(std::ceil(size.width * scale)),
                                         static_cast<int>(std::ceil(size.height * scale)));
    if (!context) return nullptr;
    context->concatCTM(AffineTransform::identity().scaled(scale, scale));
    // Without a callback the result is a blank picture, not null.
    if (drawingBlock) drawingBlock(*context, size);
    // The picture carries the screen's scale, unlike the redraws above, so that its size in points
    // matches the size asked for.
    return std::make_shared<UIImage>(context->makeImage(), scale, 0);
}

// The drawing cache's place among the application's shared instances.
struct UIImageExtension::DrawingCacheHolder {
    std::shared_ptr<platform::NSCache> cache;
};

std::shared_ptr<platform::NSCache> UIImageExtension::drawingCache() {
    // The caller receives its own share of the cache, which therefore stays alive while in use
    // even if the holder is released.
    return platform::InstanceOwner::shared<UIImageExtension::DrawingCacheHolder>([] {
               return std::make_shared<UIImageExtension::DrawingCacheHolder>(
                   UIImageExtension::DrawingCacheHolder{platform::NSCache::create(kDrawingCacheCount, kDrawingCacheBytes)});
           })
        ->cache;
}

std::shared_ptr<UIImage> UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock(const std::string& identifier,
                                                                                     Size size,
                                                                                     const DrawingBlock& drawingBlock) {
    // One picture per identifier and exact size: the same drawing asked at
    // another size, however close, is drawn again rather than served at the
    // wrong size. Each number is written in its shortest form that reads back
    // as the same double.
    char dimensions[80] = "\x1f";
    // The shortest form of a double takes at most 24 characters, so two of them with the separator
    // and the 'x' need 50 of the 80 bytes. This is why the results of to_chars are not checked.
    // The leading separator keeps "a1" at 2 x 3 apart from "a" at 12 x 3.
    char* end = dimensions + sizeof dimensions;
    char* at = std::to_chars(dimensions + 1, end, size.width).ptr;
    *at++ = 'x';
    at = std::to_chars(at, end, size.height).ptr;
    const std::string key = identifier + std::string(dimensions, at);
    auto cache = drawingCache();
    // A hit never runs the callback, so whatever else changes the drawing, a colour for example,
    // has to be part of the identifier.
    if (auto cached = cache->objectForKey(key)) return cached;
    auto image = imageForSizeWithDrawingBlock(size, drawingBlock);
    if (image) cache->setObjectForKey(image, key);
    return image;
}
