#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Geometry.h"
#include "platform/imaging/ImageOrientation.h"

namespace platform {

// A picture. An application image is known by its resource name and size;
// a picture read from a file or drawn by code holds its pixels (as stored,
// with the orientation that turns them upright) and its scale; an animated
// picture holds its frames and how long one pass of them lasts, the frames
// shown for equal parts of it.
class UIImage {
public:
    UIImage(std::string name, Size size, double scale = 1.0) : name_(std::move(name)), size_(size), scale_(scale) {}
    UIImage(std::shared_ptr<const Bitmap> pixels, double scale, int orientation);

    // The application image of that name; empty for an empty name.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // The first picture of a file or of bytes, with the orientation it
    // records; empty when there is none.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<UIImage> imageWithData(std::vector<uint8_t> bytes);
    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<const Bitmap> pixels, double scale = 1.0,
                                                     int orientation = UIImageOrientationUp);
    // An animated picture of the frames (its size and scale those of the
    // first); empty without frames.
    static std::shared_ptr<UIImage> animatedImageWithImages(std::vector<std::shared_ptr<UIImage>> images,
                                                            double duration);

    const std::string& name() const { return name_; }
    // In points: the upright picture's pixels divided by the scale.
    Size size() const { return size_; }
    double scale() const { return scale_; }
    int imageOrientation() const { return orientation_; }
    // The stored pixels; empty for a named application image.
    const std::shared_ptr<const Bitmap>& CGImage() const { return pixels_; }
    // The frames of an animated picture; empty for a still one.
    const std::vector<std::shared_ptr<UIImage>>& images() const { return images_; }
    double duration() const { return duration_; }

private:
    UIImage() = default;

    std::string name_;
    Size size_;
    double scale_ = 1.0;
    int orientation_ = UIImageOrientationUp;
    std::shared_ptr<const Bitmap> pixels_;
    std::vector<std::shared_ptr<UIImage>> images_;
    double duration_ = 0.0;
};

}  // namespace platform
