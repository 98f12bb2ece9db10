/*
 * Checks when a network monitor announces its status through the notification centre. The fixture
 * registers one observer that copies the sender, its status and the kind of thread into a list.
 * The tests start, stop or drop monitors, set the shared network status by hand, then run the main
 * loop and look at the list. Delivery waits for the loop, so the first test looks both before and
 * after running it.
 */
#include "MainLoopFixture.h"

#include "platform/services/NotificationCenter.h"
#include "platform/services/Reachability.h"

#include <thread>
#include <vector>

using platform::NetworkStatus;
using platform::Notification;
using platform::NotificationCenter;
using platform::Reachability;

namespace {

class ReachabilityTest : public quilltest::MainLoopFixture {
protected:
    void SetUp() override {
        MainLoopFixture::SetUp();
        NotificationCenter::defaultCenter().addObserver(
            listener, Reachability::kReachabilityChangedNotification, [this](const Notification& n) {
                // The cast is unchecked; it holds because the observer is registered for this one
                // notification name, which a Reachability object sends. The status is read at
                // delivery, not when the change was made.
                auto monitor = std::static_pointer_cast<Reachability>(n.object);
                received.push_back({monitor.get(), monitor->currentReachabilityStatus(), platform::RunLoop::isMainThread()});
            });
    }
    void TearDown() override {
        // The callback captures this, so it has to leave the shared centre before the fixture
        // object is destroyed. The address of listener is the key.
        NotificationCenter::defaultCenter().removeObserver(listener.get());
        MainLoopFixture::TearDown();
    }
    struct Received {
        Reachability* monitor;
        NetworkStatus status;
        bool onMain;
    };
    std::shared_ptr<int> listener = std::make_shared<int>(0);
    std::vector<Received> received;
};

TEST_F(ReachabilityTest, NotifyingMonitorsAnnounceChangesOnTheMainLoop) {
    auto watched = Reachability::reachabilityWithHostName("example.invalid");
    auto silent = Reachability::reachabilityForInternetConnection();
    auto stopped = Reachability::reachabilityForInternetConnection();
    EXPECT_EQ(watched->currentReachabilityStatus(), NetworkStatus::ReachableViaWiFi);
    watched->startNotifier();
    stopped->startNotifier();
    // Stopped before the loop has run, so its first report is dropped: the list below holds one
    // entry, not two.
    stopped->stopNotifier();
    // The started monitor reports the state it found, on the main loop.
    EXPECT_TRUE(received.empty());
    loop().runUntilIdle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].status, NetworkStatus::ReachableViaWiFi);
    received.clear();

    std::thread setter([] { Reachability::setNetworkStatus(NetworkStatus::NotReachable); });
    // Joining first means the setter has finished, so an empty list shows that delivery waits for
    // the loop.
    setter.join();
    EXPECT_TRUE(received.empty()) << "delivered on the main loop, not on the setter's thread";
    loop().runUntilIdle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].monitor, watched.get());
    EXPECT_EQ(received[0].status, NetworkStatus::NotReachable);
    EXPECT_TRUE(received[0].onMain);
    EXPECT_EQ(silent->currentReachabilityStatus(), NetworkStatus::NotReachable);

    // No change, no notification; a change of the connection-required flag is a change.
    Reachability::setNetworkStatus(NetworkStatus::NotReachable);
    loop().runUntilIdle();
    EXPECT_EQ(received.size(), 1u);
    Reachability::setNetworkStatus(NetworkStatus::NotReachable, true);
    loop().runUntilIdle();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_TRUE(watched->connectionRequired());
}

TEST_F(ReachabilityTest, AMonitorStoppedOrGoneBeforeTheMainLoopRunsAnnouncesNothing) {
    auto stopsLate = Reachability::reachabilityForInternetConnection();
    auto diesLate = Reachability::reachabilityForInternetConnection();
    stopsLate->startNotifier();
    diesLate->startNotifier();
    // Both monitors now have reasons to announce, their start and this change. Stopping one and
    // destroying the other must cancel that before the loop gets to it.
    Reachability::setNetworkStatus(NetworkStatus::ReachableViaWWAN);
    stopsLate->stopNotifier();
    diesLate.reset();
    loop().runUntilIdle();
    EXPECT_TRUE(received.empty());
}

}  // namespace
