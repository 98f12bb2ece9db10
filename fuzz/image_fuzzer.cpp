// A picture file of any format, as thumbnails and previews read it: the
// source, every frame (a few at most), the first read shrunk as the viewer
// reads a large picture, and the upright thumbnail.
#include "platform/imaging/ImageSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = platform::ImageSource::createWithData(std::vector<uint8_t>(data, data + size));
    if (!source) return 0;
    for (size_t i = 0; i < std::min<size_t>(source->count(), 4); ++i) {
        (void)source->propertiesAtIndex(i);
        (void)source->createImageAtIndex(i);
    }
    (void)source->createImageAtIndex(0, 16);
    (void)source->createThumbnailAtIndex(0, 68);
    return 0;
}
