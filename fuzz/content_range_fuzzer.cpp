// The Content-Range field of a resumed download's answer.
#include "connectors/Website/CDownloadHelper.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto range = CDownloadHelper::parseContentRange(text);
    // No range is a valid outcome for malformed text; a parsed one must have no negative start or
    // total, else the run traps.
    if (range && (range->first < 0 || range->total < 0)) __builtin_trap();
    return 0;
}
