// A property list in either form (told apart by the binary header), as user
// defaults, histories and the queue-order file are read; what reads back is
// written again in both forms.
#include "platform/services/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = platform::PropertyList::fromData(reinterpret_cast<const char*>(data), size);
    if (!value) return 0;
    (void)platform::PropertyList::toBinary(*value);
    (void)platform::PropertyList::toXML(*value);
    return 0;
}
