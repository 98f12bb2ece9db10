// One listing line as a server sends it.
#include "transfer/ParseListLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    // An exact-size copy, so a read past the given length is caught.
    auto line = std::make_unique<char[]>(size ? size : 1);
    if (size) std::memcpy(line.get(), data, size);
    parse_handle handle;
    if (parseListLine(handle, line.get(), static_cast<int32_t>(size)) != 1) return 0;
    // What the parser reports must lie inside the line.
    auto inside = [&](const char* p, int32_t n) {
        return n >= 0 && p >= line.get() && p + n <= line.get() + size;
    };
    if (!inside(handle.entryName, handle.entryNameLength) || handle.entryNameLength == 0) std::abort();
    if (handle.idKind && !inside(handle.entryId, handle.entryIdLength)) std::abort();
    return 0;
}
