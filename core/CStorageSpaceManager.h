#pragma once
#include <cstdint>
#include <functional>
#include <memory>

// Guards the device's free space: answers whether there is room to keep
// writing, and when there is not, puts up one low-space alert through the
// alert register (ShellHooks). While that alert is pending every check fails
// at once, and no second alert is made. The checks may run on any thread; the
// alert is made on the main thread. The alert only informs: its button closes
// it, and its dismissal leaves the register and ends the pending state.
class CStorageSpaceManager {
public:
    // At least 200 MiB free to keep writing (209,715,200 bytes pass).
    static constexpr uint64_t kMinimumFreeSpace = 200 * 1048576ULL;
    // Margins of checkFreeSpaceFor by the size of the write.
    static constexpr uint64_t kSmallWriteLimit = 134217728;   // 128 MiB
    static constexpr uint64_t kMediumWriteLimit = 268435456;  // 256 MiB
    static constexpr uint64_t kSmallWriteMargin = 20971520;   // 20 MiB
    static constexpr uint64_t kMediumWriteMargin = 52428800;  // 50 MiB
    static constexpr uint64_t kLargeWriteMargin = 104857600;  // 100 MiB
    // User object of the alert in the register.
    static constexpr const char* kAlertUserObject = "SpaceNotEnough";

    static CStorageSpaceManager& sharedSpaceManager();
    static std::shared_ptr<CStorageSpaceManager> sharedSpaceManagerPointer();

    // Free bytes of the file system holding Documents; 0 when unreadable.
    static uint64_t freeDiskSpace();
    // Room to keep writing.
    static bool checkFreeSpace();
    // Room for a write of that many bytes: afterwards more than that size
    // plus the margin must still be free.
    static bool checkFreeSpaceFor(uint64_t size);

    // Puts up the low-space alert unless one is pending (main thread).
    void openStorageAlert();

    // freeSpaceQuery answers the free bytes in place of the file system's
    // (a test's full disk); empty: the file system is asked.
    explicit CStorageSpaceManager(std::function<uint64_t()> freeSpaceQuery = {});

private:
    static bool alertPending();
    static void requestAlert();

    const std::function<uint64_t()> freeSpaceQuery_;
};
