#pragma once
#include <cstdint>

// The media probe's count of the memory requests that failed. The media
// library gives up quietly on a table it cannot allocate and opens the file
// without it, so the probe's bound alone would let a file through whose
// opening costs the application, unbounded, what the probe was refused: the
// probe's executable takes every request of the process (the allocation
// functions below, forwarding to the C library's) and counts those refused.
class MediaProbeAllocations {
public:
    static uint64_t failures();
};
