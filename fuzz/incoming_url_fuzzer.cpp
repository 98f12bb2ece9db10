// A URL opened with the application: its local path and its last component,
// escapes decoded.
#include "shell/COpenURLHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)COpenURLHandler::lastPathComponentOfURL(text);
    if (auto path = COpenURLHandler::pathOfFileURL(text)) (void)COpenURLHandler::fileURLWithPath(*path);
    (void)COpenURLHandler::pathOfFileURL("file://" + text);
    (void)COpenURLHandler::urlForPathOrURL(text);
    return 0;
}
