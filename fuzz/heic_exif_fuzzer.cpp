// A HEIC's Exif block as the library hands it over: the offset of the TIFF
// header, then the EXIF data, read for its date.
#include "media/PhotoAssetReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)PhotoAssetReader::dateOfHeifExifBlock(std::vector<uint8_t>(data, data + size));
    return 0;
}
