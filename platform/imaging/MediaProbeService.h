#pragma once
#include <cstdint>

#include "platform/imaging/MediaProbeAnswer.h"

namespace platform {

// The media probe's side (the quillmere-media executable): a confined
// process of the application that opens each song or video file it is
// handed, as a descriptor beside a Probe message, the way the application
// does (MediaInput), and answers what the screens need (MediaProbeAnswer).
// Its address space is bounded so that whatever the library builds for a
// file it admits, the application's own opening of the same file stays
// within the application's memory bound; a file past that bound, or past
// its processor seconds, ends the process, and the application counts the
// file as one that cannot be read.
class MediaProbeService {
public:
    // The probe's message: Probe (its payload the file name's extension as
    // a text, the file's descriptor beside it) -> MediaProbeAnswer's
    // payload. The conversation of packets (MediaDemuxService) follows it.
    static constexpr uint32_t kProbe = 1;
    static constexpr uint32_t kMaxPayload = 1u << 10;
    // The address space the library may take for one file, beside what the
    // process holds once the library is loaded.
    static constexpr uint64_t kLibraryBytes = 128ull << 20;
    // Processor seconds for one file, and for the process's life (the
    // application starts a new one before that runs out).
    static constexpr int kFileSeconds = 10;
    static constexpr int kCpuSeconds = 120;
    // Free heap kept from one file to the next.
    static constexpr size_t kKeptFreeBytes = 16u << 20;
    // What the socket may hold of the answers the application has not read.
    static constexpr size_t kSocketBytes = 4u << 20;

    // Opens the file behind the descriptor (taken over) and answers of it.
    static MediaProbeAnswer probe(int fd, const std::string& extension = {});

    // Loads the library, confines the process and answers the messages read
    // from the socket until it closes; the process's exit status. A file
    // during whose opening a memory request of the process failed
    // (`failedAllocations` counts them) is answered as out of bounds.
    using FailureCount = uint64_t (*)();
    static int serve(int socket, FailureCount failedAllocations);
    // What serve() does before it reads a message: loads the library, then
    // confines the process (its libraries loaded, it reads nothing of the
    // system's configuration under /etc). False when the library cannot be
    // loaded or the file system confinement did not take hold.
    static bool loadAndConfine();
};

}  // namespace platform
