#pragma once
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {

// An image as the view layer keeps it: the resource name it was asked for and
// its size in points. Screens name images; nothing is drawn.
class UIImage {
public:
    UIImage(std::string name, Size size, double scale = 1.0) : name_(std::move(name)), size_(size), scale_(scale) {}

    // The application image of that name; empty for an empty name.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);

    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }

private:
    std::string name_;
    Size size_;
    double scale_ = 1.0;
};

}  // namespace platform
