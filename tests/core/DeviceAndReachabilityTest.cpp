/*
 * Covers what the app learns about its surroundings: screen class, idiom and biometric sensor from
 * the current device, version texts from the bundle, and reachability from a watched monitor. The
 * device tests set properties on the current device and read the answers through static helpers.
 * The reachability tests change the network state and then drain the main run loop, because the
 * checker learns of a change only through a notification delivered there.
 */
#include "core/CAppVersion.h"
#include "core/ReachabilityAutoChecker.h"
#include "core/UIDeviceExtension.h"
#include "core/Utils.h"

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/Reachability.h"
#include "platform/services/RunLoop.h"

#include <gtest/gtest.h>

namespace {

using R = UIDeviceExtension;

class DeviceTest : public ::testing::Test {
protected:
    // The test's own device.
    platform::InstanceOwner owner_;
};

TEST_F(DeviceTest, ScreenClasses) {
    using platform::DeviceIdiom;
    struct Case { DeviceIdiom idiom; double height; std::optional<double> scale; R::Resolution resolution; };
    // The class follows from idiom and pixel height, which is height times scale. For a phone 480
    // is standard, 480 * 2 = 960 is Retina 3.5, and 1136, 1334 and 2688 all count as Retina 4. For
    // a pad only 1024 and 2048 are known here; 1366 * 2 = 2732 is not.
    const Case cases[] = {
        {DeviceIdiom::Phone, 480, 1.0, R::UIDeviceResolution_iPhoneStandard},
        {DeviceIdiom::Phone, 480, std::nullopt, R::UIDeviceResolution_iPhoneStandard},  // no scale counts as 1
        {DeviceIdiom::Phone, 480, 2.0, R::UIDeviceResolution_iPhoneRetina35},
        {DeviceIdiom::Phone, 568, 2.0, R::UIDeviceResolution_iPhoneRetina4},
        {DeviceIdiom::Phone, 667, 2.0, R::UIDeviceResolution_iPhoneRetina4},  // 1334 pixels
        {DeviceIdiom::Phone, 896, 3.0, R::UIDeviceResolution_iPhoneRetina4},
        {DeviceIdiom::Phone, 568, 1.0, R::UIDeviceResolution_Unknown},
        {DeviceIdiom::Pad, 1024, 1.0, R::UIDeviceResolution_iPadStandard},
        {DeviceIdiom::Pad, 1024, 2.0, R::UIDeviceResolution_iPadRetina},
        {DeviceIdiom::Pad, 1366, 2.0, R::UIDeviceResolution_Unknown},
        {DeviceIdiom::Unspecified, 480, 1.0, R::UIDeviceResolution_Unknown},
    };
    auto& device = platform::Device::currentDevice();
    for (const auto& c : cases) {
        device.setUserInterfaceIdiom(c.idiom);
        // The width is the same in every row, pads included, so the differing answers cannot come
        // from it.
        device.setScreenSize(320, c.height);
        device.setScreenScale(c.scale);
        EXPECT_EQ(R::resolution(), c.resolution) << c.height << " x" << c.scale.value_or(0);
    }
    EXPECT_EQ(R::stringFromResolution(R::UIDeviceResolution_iPhoneRetina4), "iPhone Retina 4\"");
    EXPECT_EQ(R::stringFromResolution(R::UIDeviceResolution_iPhoneRetina35), "iPhone Retina 3.5\"");
    EXPECT_EQ(R::stringFromResolution(R::UIDeviceResolution_Unknown), "Unknown");
}

TEST_F(DeviceTest, Idioms) {
    auto& device = platform::Device::currentDevice();
    device.setUserInterfaceIdiom(platform::DeviceIdiom::Phone);
    device.setScreenSize(375, 667);
    device.setScreenScale(2.0);
    EXPECT_TRUE(R::isPhoneDevice());
    EXPECT_FALSE(R::isPadDevice());
    // 667 * 2 = 1334 pixels falls in the Retina 4 class, so this larger phone answers yes too.
    EXPECT_TRUE(R::isPhone4inchDevice());
    device.setUserInterfaceIdiom(platform::DeviceIdiom::Unspecified);
    // An unspecified idiom counts as a phone here, although its screen class is Unknown in the
    // test above.
    EXPECT_TRUE(R::isPhoneDevice());
    device.setUserInterfaceIdiom(platform::DeviceIdiom::Pad);
    EXPECT_TRUE(R::isPadDevice());
    // Screen size and scale are unchanged since the phone check, so the idiom alone turns this
    // answer to no.
    EXPECT_FALSE(R::isPhone4inchDevice());
}

TEST_F(DeviceTest, AuthTypeFollowsTheDevicesSensor) {
    using platform::BiometryType;
    EXPECT_EQ(Utils::deviceAuthType(), 0);  // the default profile has none
    // None comes last to show that the answer returns to 0 after a sensor was reported, with
    // nothing remembered from earlier calls.
    const std::pair<BiometryType, int> cases[] = {
        {BiometryType::TouchID, 1}, {BiometryType::FaceID, 2}, {BiometryType::None, 0}};
    for (const auto& [type, expected] : cases) {
        platform::Device::currentDevice().setBiometryType(type);
        EXPECT_EQ(Utils::deviceAuthType(), expected);
    }
}

TEST(CAppVersion, VersionTextsComeFromTheBundle) {
    // Only presence is checked, so a new version number does not break the test.
    EXPECT_FALSE(CAppVersion::appVersion().empty());
    EXPECT_FALSE(CAppVersion::appBuild().empty());
}

class ReachabilityCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Notifications are delivered on the main loop; binding it to this thread lets
        // runUntilIdle deliver them inside the test.
        platform::RunLoop::main().bindToCurrentThread();
    }
    // The test's own owner: its network state and checker end with the test.
    platform::InstanceOwner owner;
};

TEST_F(ReachabilityCheckerTest, StatusArrivesWithTheWatchedMonitorsNotifications) {
    EXPECT_FALSE(ReachabilityAutoChecker::isReachable());  // nothing watched
    auto monitor = platform::Reachability::reachabilityWithHostName("service.example");
    // Starting the check also starts the monitor's notifications; the caller does not start the
    // monitor itself.
    ReachabilityAutoChecker::startCheckWithReachability(monitor);
    EXPECT_TRUE(monitor->isNotifying());
    // The checker answers from the last status it was told and does not ask the monitor, so it
    // says no until the loop has run.
    EXPECT_FALSE(ReachabilityAutoChecker::isReachable());  // before the first notification
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ReachabilityAutoChecker::isReachable()) << "the monitor reports the state it found at its start";

    // The second argument marks the connection as one that must first be established. The network
    // still counts as reachable, and the flag is read separately.
    platform::Reachability::setNetworkStatus(platform::NetworkStatus::ReachableViaWWAN, true);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ReachabilityAutoChecker::isReachable());
    EXPECT_TRUE(ReachabilityAutoChecker::sharedChecker()->connectionRequired());

    platform::Reachability::setNetworkStatus(platform::NetworkStatus::NotReachable);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(ReachabilityAutoChecker::isReachable());
}

TEST_F(ReachabilityCheckerTest, ANewMonitorReplacesTheOldOne) {
    auto first = platform::Reachability::reachabilityWithHostName("a.example");
    auto second = platform::Reachability::reachabilityForInternetConnection();
    ReachabilityAutoChecker::startCheckWithReachability(first);
    ReachabilityAutoChecker::startCheckWithReachability(second);
    // The replaced monitor must fall silent, or it would go on notifying beside the new one.
    EXPECT_FALSE(first->isNotifying());
    EXPECT_TRUE(second->isNotifying());
    EXPECT_EQ(ReachabilityAutoChecker::sharedChecker()->reachability(), second);
    // Both changes happen before the loop runs, so the checker must end on the later one, Wi-Fi,
    // and not on the loss before it.
    platform::Reachability::setNetworkStatus(platform::NetworkStatus::NotReachable);
    platform::Reachability::setNetworkStatus(platform::NetworkStatus::ReachableViaWiFi);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ReachabilityAutoChecker::isReachable());
}

}  // namespace
