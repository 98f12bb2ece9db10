/*
 * Caps malloc at one arena and records that in an atomic flag which any thread can read.
 */
#include "platform/services/AllocatorArenas.h"

#include <malloc.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> gLimited{false};
}  // namespace

void AllocatorArenas::limit() {
    mallopt(M_ARENA_MAX, 1);
    gLimited.store(true);
}

bool AllocatorArenas::limited() { return gLimited.load(); }

}  // namespace platform
