#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/imaging/AffineTransform.h"
#include "platform/imaging/Geometry.h"

namespace platform {
class BitmapContext;
class NSCache;
class UIImage;
}  // namespace platform

// Redraws of pictures in RGB bitmap contexts, always upright whatever the
// stored orientation, and the thumbnails of the local file rows. Every
// operation runs on its caller's thread. The redraws have cancellation
// points: on a worker thread that has been asked to stop they end the thread
// at once (WorkerThread::exitCurrent) and hand nothing back.
class UIImageExtension {
public:
    // The drawing cache, held by the current owner.
    struct DrawingCacheHolder;
    static constexpr const char* kErrorFailedToLoadFile = "failed to load file";
    static constexpr const char* kErrorFailedToCreateContext = "failed to create the output bitmap context!";

    // The central redraw. `rect` is the source in pixels as shown (the zero
    // rectangle is the whole picture); `size` is the box: absent means a
    // 0 x 0 box, the zero size the main screen in points. The output fits the
    // box keeping the rectangle's aspect ratio (enlarging too) and its size is
    // written back into `size`. Errors go to `errMsg` when given.
    static std::shared_ptr<platform::UIImage> imageWithImageInRectSizeErrMsg(
        const std::shared_ptr<platform::UIImage>& image, platform::Rect rect, platform::Size* size,
        std::string* errMsg);
    // Loads the file (first picture) and redraws it.
    static std::shared_ptr<platform::UIImage> imageWithPathInRectSizeErrMsg(const std::string& path,
                                                                            platform::Rect rect,
                                                                            platform::Size* size,
                                                                            std::string* errMsg);
    // The same for a file URL.
    static std::shared_ptr<platform::UIImage> imageWithUrlInRectSizeErrMsg(const std::string& url,
                                                                           platform::Rect rect, platform::Size* size,
                                                                           std::string* errMsg);

    // The part of the picture inside the rectangle (in points) at its pixel
    // resolution. Reports nothing through errMsg.
    static std::shared_ptr<platform::UIImage> cropImageRectErrMsg(const std::shared_ptr<platform::UIImage>& image,
                                                                  platform::Rect rect, std::string* errMsg);
    static std::shared_ptr<platform::UIImage> cropImagePathRectErrMsg(const std::string& path, platform::Rect rect,
                                                                      std::string* errMsg);
    // The whole picture drawn upright into exactly that size.
    static std::shared_ptr<platform::UIImage> scaleImageSizeErrMsg(const std::shared_ptr<platform::UIImage>& image,
                                                                   platform::Size size, std::string* errMsg);
    static std::shared_ptr<platform::UIImage> scaleImagePathSizeErrMsg(const std::string& path, platform::Size size,
                                                                       std::string* errMsg);
    // Flipped top to bottom, flipped left to right, turned a quarter turn
    // counter-clockwise, turned a quarter turn clockwise; empty on failure.
    static std::shared_ptr<platform::UIImage> mirroUpDownImageWithImage(const std::shared_ptr<platform::UIImage>& image);
    static std::shared_ptr<platform::UIImage> mirroLeftRightImageWithImage(
        const std::shared_ptr<platform::UIImage>& image);
    static std::shared_ptr<platform::UIImage> rotateLeftImageWithImage(const std::shared_ptr<platform::UIImage>& image);
    static std::shared_ptr<platform::UIImage> rotateRightImageWithImage(
        const std::shared_ptr<platform::UIImage>& image);

    // The transform that draws a picture of the orientation upright into a
    // box of that size, and the rectangle it is drawn into (x, y and width,
    // height swapped for the sideways orientations).
    static platform::AffineTransform transformSize(int orientation, platform::Size size);
    static platform::Rect rectRect(int orientation, platform::Rect rect);

    // The upright thumbnail of a picture file, at most maxSize pixels on the
    // long side; empty when the file cannot be read as a picture.
    static std::shared_ptr<platform::UIImage> imageWithThumbnailAtPathMaxSize(const std::string& path,
                                                                              unsigned maxSize);
    // The frame of a video at one second, upright, at most maxSize pixels in
    // both directions; empty on any error.
    static std::shared_ptr<platform::UIImage> imageWithVideoThumbnailAtPathMaxSize(const std::string& path,
                                                                                   unsigned maxSize);

    // Pictures drawn by code. The callback draws into a fresh transparent
    // context of the size in points at the screen's scale (its transform
    // already scales points to pixels); empty for a size of no pixels.
    using DrawingBlock = std::function<void(platform::BitmapContext& context, platform::Size size)>;
    static std::shared_ptr<platform::UIImage> imageForSizeWithDrawingBlock(platform::Size size,
                                                                           const DrawingBlock& drawingBlock);
    // The drawn pictures by identifier and size, made on first use: bounded
    // (kDrawingCacheCount pictures, kDrawingCacheBytes of pixels) and emptied
    // on a memory warning.
    static constexpr size_t kDrawingCacheCount = 64;
    static constexpr uint64_t kDrawingCacheBytes = 16ull * 1024 * 1024;
    static std::shared_ptr<platform::NSCache> drawingCache();
    // The cached picture of the identifier at that size; drawn and kept
    // first when absent. A picture that could not be drawn is not kept.
    static std::shared_ptr<platform::UIImage> imageWithIdentifierForSizeAndDrawingBlock(
        const std::string& identifier, platform::Size size, const DrawingBlock& drawingBlock);

    // On a worker thread that has been asked to stop: ends that thread at once.
    static void cancellationPoint();
};
