/*
 * Changes one count and switches the idle timer under the same lock, so that close, allow and
 * reset calls from several threads cannot interleave.
 */
#include "core/CScreenLocker.h"

#include "core/ShellHooks.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"

CScreenLocker& CScreenLocker::sharedLocker() {
    // Its constructor is private: only this accessor makes one.
    return *platform::InstanceOwner::shared<CScreenLocker>(
        [] { return std::shared_ptr<CScreenLocker>(new CScreenLocker()); });
}

void CScreenLocker::closeLockScreen() {
    std::lock_guard lock(mutex_);
    int64_t count = lockerCountNum_;
    // The hook must not call back into this locker: the mutex is held here and is not recursive.
    ShellHooks::setIdleTimerDisabled(true);
    lockerCountNum_ = (count < 0 ? 0 : count) + 1;
}

void CScreenLocker::allowLockScreen() {
    std::lock_guard lock(mutex_);
    int64_t count = lockerCountNum_;
    // From 2 the count drops to 1 and the timer stays disabled; from 1 or less it becomes 0 and
    // the timer is enabled.
    if (count > 1) {
        lockerCountNum_ = count - 1;
    } else {
        ShellHooks::setIdleTimerDisabled(false);
        lockerCountNum_ = 0;
    }
}

void CScreenLocker::resetToAllowLockScreen() {
    std::lock_guard lock(mutex_);
    lockerCountNum_ = 0;
    ShellHooks::setIdleTimerDisabled(false);
}

int64_t CScreenLocker::lockerCountNum() const { return platform::LockedField::read(mutex_, lockerCountNum_); }

// Changes the count alone; the idle timer is left as it was.
void CScreenLocker::setLockerCountNum(int64_t v) { platform::LockedField::replace(mutex_, lockerCountNum_, v); }
