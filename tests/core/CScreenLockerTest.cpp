/*
 * Checks the counter behind keeping the screen awake: `closeLockScreen` adds a hold,
 * `allowLockScreen` gives one back, and the idle timer stays disabled while any hold is left. The
 * fixture records each switch sent to the idle timer hook.
 */
#include "core/CScreenLocker.h"

#include "core/CoreHooks.h"
#include "core/ShellHooks.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CScreenLockerTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        CoreHooks::change(
            [this](CoreHooks& hooks) { hooks.idleTimer = [this](bool disabled) { switches.push_back(disabled); }; });
        // Reset before clearing the list, since the reset may itself reach the hook and would then
        // show up in a test's switches.
        locker().resetToAllowLockScreen();
        switches.clear();
    }
    void TearDown() override {
        locker().resetToAllowLockScreen();
        TestContainer::TearDown();
    }
    static CScreenLocker& locker() { return CScreenLocker::sharedLocker(); }
    std::vector<bool> switches;
};

TEST_F(CScreenLockerTest, CountNeverGoesBelowZero) {
    locker().closeLockScreen();
    locker().closeLockScreen();
    locker().allowLockScreen();
    EXPECT_EQ(locker().lockerCountNum(), 1);
    EXPECT_TRUE(ShellHooks::idleTimerDisabled());
    locker().allowLockScreen();
    EXPECT_EQ(locker().lockerCountNum(), 0);
    EXPECT_FALSE(ShellHooks::idleTimerDisabled());
    locker().allowLockScreen();
    EXPECT_EQ(locker().lockerCountNum(), 0);
    EXPECT_FALSE(ShellHooks::idleTimerDisabled());
    locker().closeLockScreen();
    EXPECT_EQ(locker().lockerCountNum(), 1);
    // Six calls give five switches: going from 2 to 1 sends nothing, while releasing at zero sends
    // false again.
    EXPECT_EQ(switches, (std::vector<bool>{true, true, false, false, true}));
}

TEST_F(CScreenLockerTest, HoldsFromSeveralThreadsBalance) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // Each thread keeps 1000 - 999 = 1 hold, so four threads leave 4. Taking all holds
            // first means no release meets a count of zero, which would be swallowed and spoil the
            // sum.
            for (int i = 0; i < 1000; ++i) locker().closeLockScreen();
            for (int i = 0; i < 999; ++i) locker().allowLockScreen();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(locker().lockerCountNum(), 4);
    EXPECT_TRUE(ShellHooks::idleTimerDisabled());
    locker().resetToAllowLockScreen();
    EXPECT_EQ(locker().lockerCountNum(), 0);
    EXPECT_FALSE(ShellHooks::idleTimerDisabled());
}

}  // namespace
