/*
 * Adds the document's size to the fixed memory bound, so a 100 MiB file gets 612 MiB, and leaves
 * enforcement to HelperSandbox.
 */
#include "platform/pdf/PdfSandbox.h"

#include "platform/helper/HelperSandbox.h"

namespace platform {

bool PdfSandbox::confine(uint64_t documentBytes) {
    return HelperSandbox::confine(kMemoryBytes + documentBytes, kCpuSeconds);
}

void PdfSandbox::allowCpuSeconds(int seconds) {
    HelperSandbox::allowCpuSeconds(seconds);
}

}  // namespace platform
