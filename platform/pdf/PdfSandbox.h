#pragma once
#include <cstdint>

namespace platform {

// The bounds of the PDF drawing process (HelperSandbox's confinement): an
// address space of kMemoryBytes beside the mapped document, and processor
// time of kCpuSeconds at most for the process's life.
class PdfSandbox {
public:
    static constexpr uint64_t kMemoryBytes = 512ull << 20;
    // The processor seconds a drawing process has for its whole life (the
    // application starts a new one on the same file before it runs out).
    static constexpr int kCpuSeconds = 120;

    // Answers whether the file system confinement took hold (the limits are
    // set either way).
    static bool confine(uint64_t documentBytes);
    // Lets the process use this many more seconds of processor time, after
    // which the system ends it (no more than what is left of kCpuSeconds).
    static void allowCpuSeconds(int seconds);
};

}  // namespace platform
