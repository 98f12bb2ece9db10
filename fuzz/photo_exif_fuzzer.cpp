// A photo library file's EXIF date, as the album list reads it: the bytes of
// a JPEG (its markers walked to the APP1 block) or of a HEIC (its boxes read
// to the primary picture's Exif block).
#include "media/PhotoAssetReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)PhotoAssetReader::exifDateTimeOriginalOfBytes(std::vector<uint8_t>(data, data + size));
    return 0;
}
