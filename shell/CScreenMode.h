#pragma once
#include <cstdint>

// The mode word of the browsing screens (the server list, the picker, the
// file browsers): the bits they share and the whole values of the picker's
// flows. A screen derives from it to name them as its own.
struct CScreenMode {
    static constexpr uint64_t kModeBackButton = 0x40000000;
    static constexpr uint64_t kModeCloseButton = 0x20000000;
    static constexpr uint64_t kModeToolbar = 0x10000000;
    static constexpr uint64_t kModeEditButton = 0x08000000;
    static constexpr uint64_t kModePresentedFlow = 0x02000000;
    static constexpr uint64_t kModeUploadTo = 0x72800000;
    static constexpr uint64_t kModeDownloadFrom = 0x7b000000;
    static constexpr uint64_t kModeUploadFrom = 0x7a800000;

    // Whether the mode word is one of the picker's three flows, in which a
    // local list is where files are picked from or put.
    static constexpr bool isPickerFlow(uint64_t mode) {
        return mode == kModeUploadTo || mode == kModeDownloadFrom || mode == kModeUploadFrom;
    }
};
