#include "platform/services/AllocatorArenas.h"

#include <malloc.h>

namespace platform {

void AllocatorArenas::limit() { mallopt(M_ARENA_MAX, 1); }

}  // namespace platform
