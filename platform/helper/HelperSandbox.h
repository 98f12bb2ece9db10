#pragma once
#include <cstdint>

namespace platform {

// The confinement of a helper process that reads outside files for the
// application (the PDF drawing process, the media probe), applied once at its
// start, before it reads a byte of them: no core files, no file written, a
// few descriptors, the given address space and processor seconds for its
// whole life (hard limits, so they cannot be raised again), no new
// privileges and no capabilities (run as root too); where the kernel offers
// Landlock, the file system only for reading the system's folders
// (libraries, and where asked fonts and the system's configuration) and
// nothing of the user's, no TCP, no signals to other processes. The files
// come as descriptors already open.
class HelperSandbox {
public:
    // Answers whether the file system confinement took hold (the limits are
    // set either way). `configuration`: /etc and the font caches stay
    // readable (the PDF drawing's font lookup reads them); a helper whose
    // libraries read nothing there once loaded (the media probe) passes
    // false, and the system's secrets under /etc are out of its reach.
    static bool confine(uint64_t addressSpaceBytes, int cpuSeconds, bool configuration = true);
    // Lets the process use this many more seconds of processor time, after
    // which the system ends it (no more than what is left of its life's).
    static void allowCpuSeconds(int seconds);
    // The address space the process holds now (libraries, stacks, heap).
    static uint64_t addressSpaceInUse();
    // Ends the process as soon as the application's end of the socket
    // closes (the application ended, or was killed), whatever it is doing:
    // a thread of its own waits for that.
    static void exitWhenClosed(int socket);
};

}  // namespace platform
