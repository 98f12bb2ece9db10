#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class UIImage;

// Writes pictures as PNG (libpng) or JPEG (libjpeg-turbo). The stored pixels
// are written as they are; a JPEG records the picture's orientation in an
// EXIF block so that it reads back the same way up.
class ImageEncoder {
public:
    static std::optional<std::vector<uint8_t>> PNGRepresentation(const UIImage& image);
    // Quality from 0 (smallest) to 1 (best).
    static std::optional<std::vector<uint8_t>> JPEGRepresentation(const UIImage& image, double quality);
};

}  // namespace platform
