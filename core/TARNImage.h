#pragma once
#include <memory>
#include <string>

namespace platform {
class UIImage;
}

// Shrinks pictures and picture files that are too large for the screens that
// show them, keeping animated files animated. Callable on any thread; the
// file operations have the cancellation points of UIImageExtension.
class TARNImage {
public:
    static constexpr double kMaxSide = 2048.0;

    // The picture of the file, redrawn to fit 2048 x 2048 when it is larger;
    // a file with more than one frame comes back animated; empty when the
    // file cannot be read as a picture.
    static std::shared_ptr<platform::UIImage> reduceImageFilePath(const std::string& path);
    // The picture redrawn to fit 2048 x 2048 when it is larger, otherwise
    // the same picture.
    static std::shared_ptr<platform::UIImage> reduceImageWithUIImage(const std::shared_ptr<platform::UIImage>& image);
    // The redrawn picture when the file's picture is larger than the maximum
    // (a whole number of points), an animated picture for a file with more
    // than one frame, otherwise empty (the caller uses the file as it is).
    static std::shared_ptr<platform::UIImage> reducedImageFileMaxSize(const std::string& path, double maxSize);
    // The redrawn picture when it is larger than the maximum, otherwise empty.
    static std::shared_ptr<platform::UIImage> reducedImageMaxSize(const std::shared_ptr<platform::UIImage>& image,
                                                                 double maxSize);
    // True for files with more than one frame and for pictures larger than
    // the maximum.
    static bool canReduceImageFileMaxSize(const std::string& path, double maxSize);
};
