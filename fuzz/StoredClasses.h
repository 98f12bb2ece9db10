#pragma once
// The container, and the stored classes of the core and the transfer layer
// registered as the application registers them, for the harnesses that read
// task files and saved servers.
#include "FuzzContainer.h"
#include "core/CoreArchiveClasses.h"
#include "transfer/TaskArchiveClasses.h"

namespace quillfuzz {

inline void containerWithStoredClasses() {
    container();
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
}

}  // namespace quillfuzz
