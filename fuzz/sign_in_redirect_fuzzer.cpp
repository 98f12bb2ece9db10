// The address a sign-in page redirects to, read for its query fields.
#include "connectors/Http/CCloudAuthSession.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)CCloudAuthSession::redirectParameters(text, "quillmere://oauth");
    (void)CCloudAuthSession::redirectParameters("quillmere://oauth" + text, "quillmere://oauth");
    return 0;
}
