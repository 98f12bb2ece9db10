// SMB discovery through the real back end: an Avahi daemon on a private
// network and bus of the test's own, a service published with avahi-publish.
#include "platform/services/PlatformHooks.h"
#include "transfer/CSMBBonjour.h"

#include "RecordingBonjourDelegate.h"

#include "platform/services/AvahiNetServiceBrowser.h"
#include "platform/services/NetworkInterfaces.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/MainLoopFixture.h"
#include "support/AvahiNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

using quilltest::RecordingBonjourDelegate;

class CSMBBonjourAvahiTest : public quilltest::MainLoopFixture {
protected:
    void SetUp() override {
        MainLoopFixture::SetUp();
        QUILL_START_AVAHI(network);
        // The test's end of the link stands for the device's Wi-Fi.
        platform::UserDefaults::standard().setString(platform::NetworkInterfaces::kWiFiInterfaceNameKey,
                                                     network.hostInterface());
        platform::PlatformHooks::change([](platform::PlatformHooks& hooks) {
            hooks.netServiceBrowserMaker = platform::AvahiNetServiceBrowser::make;
        });
        bonjour->setDelgate(delegate);
    }
    void TearDown() override {
        bonjour->stopAllBonjour();
        bonjour.reset();
        platform::PlatformHooks::change(
            [&](platform::PlatformHooks& hooks) { hooks.netServiceBrowserMaker = nullptr; });
        network.stop();
        MainLoopFixture::TearDown();
    }
    // Runs the loop until the event has come (the daemon answers in real time).
    bool heard(const std::string& event) {
        auto has = [&] {
            return std::find(delegate->events.begin(), delegate->events.end(), event) != delegate->events.end();
        };
        return loop().runUntil(has, 20.0) || has();
    }

    quilltest::AvahiNetwork network;
    std::shared_ptr<CSMBBonjour> bonjour = std::make_shared<CSMBBonjour>();
    std::shared_ptr<RecordingBonjourDelegate> delegate = std::make_shared<RecordingBonjourDelegate>();
};

TEST_F(CSMBBonjourAvahiTest, PublishedServiceIsFoundResolvedAndRemoved) {
    ASSERT_EQ(CSMBBonjour::localWiFiIPAddress(), network.hostAddress());
    ASSERT_TRUE(network.publish("Quill Test Share", "_smb._tcp", 445)) << network.error();
    bonjour->startBonjour();
    const std::string found = "host Quill Test Share " + network.daemonAddress() + " WORKGROUP";
    EXPECT_TRUE(heard(found)) << ::testing::PrintToString(delegate->events);

    network.withdraw();
    EXPECT_TRUE(heard("removed Quill Test Share")) << ::testing::PrintToString(delegate->events);
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), found), 1)
        << "one report for one service";
}

// Without a daemon on the bus the search cannot start, and says so at once.
TEST_F(CSMBBonjourAvahiTest, WithoutTheDaemonTheSearchFinishesAtOnce) {
    network.stopDaemon();
    bonjour->startBonjour();
    EXPECT_TRUE(heard("finished")) << ::testing::PrintToString(delegate->events);
    EXPECT_EQ(delegate->events, Events{"finished"});
}

}  // namespace
