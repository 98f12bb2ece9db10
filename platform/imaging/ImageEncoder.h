#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class UIImage;

// Writes pictures as PNG (libpng), JPEG (libjpeg-turbo) or HEIC (libheif).
// PNG and JPEG keep the stored pixels as they are, a JPEG recording the
// picture's orientation in an EXIF block so that it reads back the same way
// up; a HEIC holds the picture drawn upright.
class ImageEncoder {
public:
    static std::optional<std::vector<uint8_t>> PNGRepresentation(const UIImage& image);
    // Quality from 0 (smallest) to 1 (best).
    static std::optional<std::vector<uint8_t>> JPEGRepresentation(const UIImage& image, double quality);
    // Lossy HEVC at that quality (0 to 1); none when no HEVC encoder is there.
    static std::optional<std::vector<uint8_t>> HEICRepresentation(const UIImage& image, double quality);
};

}  // namespace platform
