// The text parsers that read outside text: Base64, percent escapes and the
// ISO 8601 and RFC 2822 dates.
#include "core/NSDateExtension.h"
#include "core/NSStringExtension.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)NSStringExtension::stringWithBase64String(text);
    (void)NSStringExtension::bytesWithBase64String(text);
    NSStringExtension extension(text);
    (void)extension.stringByUnescapingFromURLQuery();
    (void)extension.URLDecodedString();
    (void)NSDateExtension::dateWithISO8601String(text);
    (void)NSDateExtension::dateWithRFC2822String(text);
    return 0;
}
