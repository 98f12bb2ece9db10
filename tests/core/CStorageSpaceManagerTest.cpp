/*
 * Checks the gate that refuses writes when the disk is nearly full, with the free byte count fixed
 * through setFree and alerts counted by a register the fixture supplies. A refused check answers
 * false at once, but its alert goes up later on the main run loop, so the tests drain that loop
 * before they read the shown count. A registered alert makes further checks fail by itself, until
 * dismissAlert clears it.
 */
#include "core/CStorageSpaceManager.h"

#include "core/CoreHooks.h"
#include "core/ShellHooks.h"
#include "platform/ui/UIAlertView.h"
#include "platform/services/Bundle.h"
#include "platform/services/RunLoop.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using M = CStorageSpaceManager;
constexpr uint64_t MiB = 1048576;

// A stand-in alert register: alerts stay registered until dismissed.
class CStorageSpaceManagerTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        // The test thread has to be the main loop's thread, so that runUntilIdle called from a
        // test runs the queued alert work right here.
        platform::RunLoop::main().bindToCurrentThread();
        CoreHooks::change([&](CoreHooks& hooks) {
            // The first callable answers how many alerts are up for a user; operator[] makes an
            // unknown user count as 0. The second counts, keeps and shows an alert, and the third
            // builds one without a delegate.
            hooks.alertRegister = {[this](const std::string& user) { return registered[user]; },
                                   [this](std::shared_ptr<platform::UIAlertView> alert, const std::string& user) {
                                       ++registered[user];
                                       ++shown;
                                       lastAlert = std::move(alert);
                                       lastAlert->show();
                                       return true;
                                   },
                                   [](const std::string& title, const std::string& message, const std::string& button) {
                                       return std::make_shared<platform::UIAlertView>(
                                           title, message, std::weak_ptr<platform::UIAlertViewDelegate>(), button);
                                   }};
        });
    }
    void TearDown() override {
        lastAlert.reset();
        TestContainer::TearDown();
    }
    void setFree(uint64_t bytes) {
        // Replaces the installed manager with one whose probe returns this fixed number; the
        // static M calls that follow then see it. The register lives in the fixture, so an alert
        // that is up survives the swap.
        owner().install(std::make_shared<M>([bytes] { return bytes; }));
    }
    // Clears only the count that the checks look at; the alert object itself is not closed.
    void dismissAlert() { registered[M::kAlertUserObject] = 0; }
    std::map<std::string, int64_t> registered;
    int shown = 0;
    std::shared_ptr<platform::UIAlertView> lastAlert;
};

TEST_F(CStorageSpaceManagerTest, TwoHundredMebibytesKeepWriting) {
    // 200 * 1048576 = 209715200 bytes is the smallest amount that passes, and one byte less fails
    // and raises the alert.
    setFree(209715200);
    EXPECT_TRUE(M::checkFreeSpace());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown, 0);
    setFree(209715199);
    EXPECT_FALSE(M::checkFreeSpace());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown, 1);
}

TEST_F(CStorageSpaceManagerTest, MarginsGrowWithTheSizeOfTheWrite) {
    struct Case {
        uint64_t size;
        uint64_t freeNeeded;  // more than this must be free
    };
    // The rows fit twice the size plus a margin: 20 MiB up to 128 MiB, 50 MiB just above that, 100
    // MiB just above 256 MiB. For 200 MiB that is 400 + 50 = 450 MiB. One byte over 128 MiB adds 2
    // to the doubled size and moves to the next margin, giving 306 MiB + 2.
    const Case cases[] = {
        {0, 20 * MiB},
        {100 * MiB, 220 * MiB},
        {128 * MiB, 276 * MiB},
        {128 * MiB + 1, 306 * MiB + 2},
        {200 * MiB, 450 * MiB},
        {256 * MiB + 1, 612 * MiB + 2},
        {300 * MiB, 700 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        setFree(c.freeNeeded + 1);
        EXPECT_TRUE(M::checkFreeSpaceFor(c.size));
        setFree(c.freeNeeded);
        EXPECT_FALSE(M::checkFreeSpaceFor(c.size));
        // The refused check has queued an alert. It must go up and be dismissed here, or it would
        // make the next row's passing check fail.
        platform::RunLoop::main().runUntilIdle();
        dismissAlert();
    }
}

TEST_F(CStorageSpaceManagerTest, HugeSizesDoNotWrapAround) {
    setFree(UINT64_MAX);
    // Doubled, this is 2^64 - 2, so adding the 100 MiB margin in 64 bits would wrap to a small
    // number and pass. With 200 MiB less the sum stays 300 MiB below the limit and fits.
    EXPECT_FALSE(M::checkFreeSpaceFor(UINT64_MAX / 2));
    EXPECT_TRUE(M::checkFreeSpaceFor(UINT64_MAX / 2 - 200 * MiB));
}

TEST_F(CStorageSpaceManagerTest, OneAlertAtATimeAndEveryCheckFailsWhileItIsUp) {
    setFree(10 * MiB);
    EXPECT_FALSE(M::checkFreeSpace());
    EXPECT_FALSE(M::checkFreeSpaceFor(1));  // asked before the first alert is up
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown, 1);
    // 10 GiB is ample, so the refusals below come from the registered alert alone. The cast keeps
    // the shift out of 32-bit int, where it would overflow.
    setFree(uint64_t(10) << 30);
    EXPECT_FALSE(M::checkFreeSpace());
    EXPECT_FALSE(M::checkFreeSpaceFor(1));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown, 1);
    dismissAlert();
    EXPECT_TRUE(M::checkFreeSpace());
}

TEST_F(CStorageSpaceManagerTest, AlertHasOneButtonThatOnlyClosesIt) {
    setFree(0);
    EXPECT_FALSE(M::checkFreeSpace());
    platform::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(lastAlert);
    EXPECT_EQ(lastAlert->title(), platform::Bundle::mainBundle().localizedString("Alert_Title_Disk_Not_Enough_Key"));
    EXPECT_EQ(lastAlert->numberOfButtons(), 1);
    EXPECT_EQ(lastAlert->buttonTitleAtIndex(0), platform::Bundle::mainBundle().localizedString("Alert_Button_OK_Key"));
    EXPECT_TRUE(lastAlert->isVisible());
    // The tap only closes the alert; no second alert follows it.
    EXPECT_TRUE(lastAlert->pressButtonAtIndex(0));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(lastAlert->isVisible());
    EXPECT_EQ(shown, 1);
}

TEST_F(CStorageSpaceManagerTest, RealFileSystemAndUnreadableSpace) {
    // Runs before setFree, so the figure comes from the real file system.
    EXPECT_GT(M::freeDiskSpace(), 0u);
    setFree(0);  // what an unreadable file system gives
    EXPECT_FALSE(M::checkFreeSpace());
}

}  // namespace
