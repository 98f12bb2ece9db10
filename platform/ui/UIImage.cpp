/*
 * Turns a non-empty resource name into an image with a default-constructed size.
 */
#include "platform/ui/UIImage.h"

namespace platform {

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    return std::make_shared<UIImage>(name, Size{});
}

}  // namespace platform
