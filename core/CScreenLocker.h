#pragma once
#include <cstdint>
#include <mutex>

// Counts the running activities that the device's auto-lock must not
// interrupt (transfers, library exports) and keeps the device awake while
// the count is above zero. Every operation is one step under the counter's
// lock, so callers on several threads keep a correct count.
class CScreenLocker {
public:
    static CScreenLocker& sharedLocker();

    // One more activity runs; the device stays awake.
    void closeLockScreen();
    // One activity ended; the auto-lock comes back when none is left. A
    // surplus call never drives the count below zero.
    void allowLockScreen();
    // Forgets every activity; the auto-lock comes back.
    void resetToAllowLockScreen();

    int64_t lockerCountNum() const;
    void setLockerCountNum(int64_t v);

private:
    CScreenLocker() = default;
    mutable std::mutex mutex_;
    int64_t lockerCountNum_ = 0;
};
