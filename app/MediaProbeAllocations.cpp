/*
 * Defines the process's allocation functions, passes requests on to the C library's versions and
 * counts those that come back refused. The real functions are found by dlsym on first use, and
 * since that lookup may itself allocate, malloc and calloc serve requests made during it from a
 * fixed array. Blocks from that array must not reach the C library, so free and realloc test for
 * them before forwarding.
 */
#include "MediaProbeAllocations.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using PosixMemalign = int (*)(void**, size_t, size_t);
using AlignedAlloc = void* (*)(size_t, size_t);
using Free = void (*)(void*);

std::atomic<uint64_t> failed{0};
Malloc cMalloc = nullptr;
Calloc cCalloc = nullptr;
Realloc cRealloc = nullptr;
PosixMemalign cPosixMemalign = nullptr;
AlignedAlloc cAlignedAlloc = nullptr;
AlignedAlloc cMemalign = nullptr;
Free cFree = nullptr;

// Requests made while the C library's functions are looked up (the lookup
// may allocate) are served from here and never given back.
alignas(64) char early[16384];
std::atomic<size_t> earlyUsed{0};
thread_local bool resolving = false;

// Rounds up to 64 so that blocks stay aligned: 1 takes 64 bytes, 65 takes 128. The atomic add
// gives concurrent callers separate stretches; once the array is used up the answer is null.
void* fromEarly(size_t size) {
    const size_t rounded = (size + 63) & ~size_t(63);
    const size_t at = earlyUsed.fetch_add(rounded);
    return at + rounded <= sizeof early ? early + at : nullptr;
}

bool isEarly(const void* block) {
    return block >= static_cast<const void*>(early) && block < static_cast<const void*>(early + sizeof early);
}

bool resolve() {
    if (cPosixMemalign) return true;
    // dlsym may call malloc, which comes back here on the same thread; answering false ends the
    // recursion.
    if (resolving) return false;
    resolving = true;
    cFree = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    cMalloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    cCalloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    cRealloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
    cAlignedAlloc = reinterpret_cast<AlignedAlloc>(dlsym(RTLD_NEXT, "aligned_alloc"));
    cMemalign = reinterpret_cast<AlignedAlloc>(dlsym(RTLD_NEXT, "memalign"));
    // Looked up last, because resolve() takes a set cPosixMemalign as the sign that the others
    // have been looked up too.
    cPosixMemalign = reinterpret_cast<PosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
    resolving = false;
    return cPosixMemalign != nullptr;
}

void* counted(void* block, size_t size) {
    // A request for 0 bytes may be answered with null without having failed, so it is not counted.
    if (!block && size > 0) failed.fetch_add(1, std::memory_order_relaxed);
    return block;
}

}  // namespace

uint64_t MediaProbeAllocations::failures() { return failed.load(std::memory_order_relaxed); }

extern "C" {

void* malloc(size_t size) {
    if (!resolve()) return fromEarly(size);
    return counted(cMalloc(size), size);
}

void* calloc(size_t count, size_t size) {
    if (!resolve()) {
        // The early block is zero already and never reused.
        return size != 0 && count > SIZE_MAX / size ? nullptr : fromEarly(count * size);
    }
    return counted(cCalloc(count, size), count * size);
}

void free(void* block) {
    if (!block || isEarly(block)) return;
    if (resolve()) cFree(block);
}

void* realloc(void* block, size_t size) {
    if (!resolve()) return nullptr;
    if (isEarly(block)) {
        // Moved out of the early block with what it can hold.
        void* moved = counted(cMalloc(size), size);
        // The block's own size is not recorded, so the copy is bounded by the array's end: a block
        // 64 bytes before it, grown to 100, copies 64.
        const size_t room = static_cast<size_t>(early + sizeof early - static_cast<char*>(block));
        if (moved) __builtin_memcpy(moved, block, size < room ? size : room);
        return moved;
    }
    return counted(cRealloc(block, size), size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (!resolve()) return ENOMEM;
    const int result = cPosixMemalign(out, alignment, size);
    // The outcome is a code, not a pointer, so counted() does not fit; EINVAL for a bad alignment
    // is not counted.
    if (result == ENOMEM) failed.fetch_add(1, std::memory_order_relaxed);
    return result;
}

void* aligned_alloc(size_t alignment, size_t size) {
    if (!resolve()) return nullptr;
    return counted(cAlignedAlloc(alignment, size), size);
}

void* memalign(size_t alignment, size_t size) {
    if (!resolve()) return nullptr;
    return counted(cMemalign(alignment, size), size);
}

}  // extern "C"
