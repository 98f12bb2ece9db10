#pragma once
#include <cstdint>

namespace platform {

// The confinement of the PDF drawing process, applied once at its start,
// before it reads the document: no core files, no file written, a few
// descriptors, an address space of kMemoryBytes beside the mapped document,
// no new privileges and no capabilities (run as root too), processor time
// of kCpuSeconds at most for the process's life, its hard limit set so that
// it cannot be raised again; where the kernel offers Landlock, the file system only
// for reading the system's folders (libraries, fonts, their configuration)
// and nothing of the user's, no TCP, no signals to other processes. The
// document itself comes as a descriptor already open.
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
