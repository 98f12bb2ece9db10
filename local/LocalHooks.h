#pragma once
#include "local/CLocalFileOperations.h"
#include "platform/services/LayerHooks.h"

#include <cstdint>
#include <functional>
#include <string>

// What the local browser reaches of the layers above it (the photo
// library), installed once by the application's owner at start-up (tests
// install their own). A missing hook does nothing.
struct LocalHooks : platform::LayerHooks<LocalHooks> {
    // The photo library the browser saves pictures and videos into.
    CLocalFileOperations::PhotoLibrary photoLibrary;
    // Tests: runs on a folder scan's worker, with the scan's number, after
    // the folder was read and before its list goes to the main thread.
    std::function<void(uint64_t scan)> scanForTests;
    // Tests: runs between a rename's check of the new name and its move.
    std::function<void(const std::string& target)> renameForTests;
};
