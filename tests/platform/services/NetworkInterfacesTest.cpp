/*
 * Checks how the Wi-Fi interface and its IPv4 address are picked from a list of network
 * interfaces, and how addresses are parsed, printed and compared. Most tests build their lists by
 * hand with v4() and v6(); the selection by setting gets its list through a platform hook, and one
 * test reads the interfaces of the machine it runs on. The interface name comes from the user
 * defaults, so changing that setting between calls changes the result.
 */
#include "platform/services/NetworkInterfaces.h"

#include "platform/services/PlatformHooks.h"
#include "platform/services/UserDefaults.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using platform::NetworkInterface;
using platform::NetworkInterfaces;

// The text must be a valid IPv4 address, since the parse result is dereferenced without a check.
uint32_t ip(const char* text) { return *NetworkInterfaces::parseIPv4(text); }

NetworkInterface v4(const char* name, const char* address, const char* netmask, bool loopback = false) {
    return NetworkInterface{name, loopback, true, ip(address), ip(netmask)};
}
// An entry without IPv4 carries zero for address and netmask, so code has to look at the flag
// before using either.
NetworkInterface v6(const char* name) { return NetworkInterface{name, false, false, 0, 0}; }

class NetworkInterfacesTest : public quilltest::TestContainer {};

TEST_F(NetworkInterfacesTest, FirstIPv4OfTheNamedInterface) {
    const std::vector<NetworkInterface> phone = {
        v4("lo", "127.0.0.1", "255.0.0.0", true), v6("wlan0"), v4("rmnet0", "10.64.1.9", "255.255.255.252"),
        v4("wlan0", "192.168.1.23", "255.255.255.0"), v4("wlan0", "192.168.7.1", "255.255.255.0")};
    const std::vector<NetworkInterface> cellularOnly = {v4("lo", "127.0.0.1", "255.0.0.0", true),
                                                        v4("rmnet0", "10.64.1.9", "255.255.255.252")};
    // A loopback interface is passed over even when it carries the name.
    const std::vector<NetworkInterface> namedLoopback = {v4("wlan0", "127.0.0.1", "255.0.0.0", true)};
    struct Case {
        const std::vector<NetworkInterface>* list;
        const char* name;
        // Empty means that no address may be found for the name.
        std::optional<std::string> expected;
    } cases[] = {
        {&phone, "wlan0", "192.168.1.23"},
        {&phone, "rmnet0", "10.64.1.9"},
        {&phone, "lo", std::nullopt},
        {&phone, "eth9", std::nullopt},
        {&cellularOnly, "wlan0", std::nullopt},
        {&namedLoopback, "wlan0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = NetworkInterfaces::firstIPv4Of(*c.list, c.name);
        if (!c.expected) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(NetworkInterfaces::dottedIPv4(found->address), *c.expected);
        }
    }
}

TEST_F(NetworkInterfacesTest, SameNetworkFollowsTheNetmaskNotTheText) {
    struct Case {
        NetworkInterface interface;
        const char* address;
        bool same;
    } cases[] = {
        {v4("wlan0", "192.168.1.23", "255.255.255.0"), "192.168.1.40", true},
        {v4("wlan0", "192.168.1.23", "255.255.255.0"), "192.168.10.7", false},  // shares the text "192.168.1"
        {v4("wlan0", "192.168.1.23", "255.255.255.0"), "10.0.0.5", false},
        {v4("wlan0", "192.168.1.23", "255.255.0.0"), "192.168.10.7", true},
        {v4("wlan0", "10.1.2.3", "255.255.255.255"), "10.1.2.4", false},
        {v6("wlan0"), "0.0.0.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(NetworkInterfaces::onSameNetwork(c.interface, ip(c.address)), c.same);
    }
}

TEST_F(NetworkInterfacesTest, WiFiInterfaceIsTheOneTheSettingNames) {
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.networkInterfaces = [] {
            return std::vector<NetworkInterface>{v4("wlan0", "192.168.1.23", "255.255.255.0"),
                                                 v4("wlp2s0", "172.16.0.8", "255.255.0.0")};
        };
    });
    // With no name set yet, the default is wlan0.
    EXPECT_EQ(NetworkInterfaces::wifiInterfaceName(), "wlan0");
    ASSERT_TRUE(NetworkInterfaces::wifiInterface());
    EXPECT_EQ(NetworkInterfaces::dottedIPv4(NetworkInterfaces::wifiInterface()->address), "192.168.1.23");

    // The new name takes effect on the next call, with no reset in between.
    platform::UserDefaults::standard().setString(NetworkInterfaces::kWiFiInterfaceNameKey, "wlp2s0");
    ASSERT_TRUE(NetworkInterfaces::wifiInterface());
    EXPECT_EQ(NetworkInterfaces::dottedIPv4(NetworkInterfaces::wifiInterface()->address), "172.16.0.8");

    // A name missing from the list gives no interface; there is no falling back to wlan0, which is
    // still listed.
    platform::UserDefaults::standard().setString(NetworkInterfaces::kWiFiInterfaceNameKey, "wlan1");
    EXPECT_FALSE(NetworkInterfaces::wifiInterface());

    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        // An empty optional stands for having no list at all, which differs from a list with no
        // entries.
        hooks.networkInterfaces = [] { return std::optional<std::vector<NetworkInterface>>(); };
    });
    // Goes back to a name that was found earlier, so the missing result below is due to the
    // missing list and not to the name.
    platform::UserDefaults::standard().setString(NetworkInterfaces::kWiFiInterfaceNameKey, "wlp2s0");
    EXPECT_FALSE(NetworkInterfaces::wifiInterface());
}

TEST_F(NetworkInterfacesTest, TheSystemListIsRead) {
    auto system = NetworkInterfaces::systemList();
    ASSERT_TRUE(system);
    auto loopback = std::find_if(system->begin(), system->end(),
                                 [](const NetworkInterface& i) { return i.ipv4 && i.loopback; });
    ASSERT_NE(loopback, system->end());
    EXPECT_EQ(NetworkInterfaces::dottedIPv4(loopback->address), "127.0.0.1");
    EXPECT_EQ(NetworkInterfaces::dottedIPv4(loopback->netmask), "255.0.0.0");

    // Named as the Wi-Fi interface, the loopback interface gives no address.
    platform::UserDefaults::standard().setString(NetworkInterfaces::kWiFiInterfaceNameKey, loopback->name);
    EXPECT_FALSE(NetworkInterfaces::wifiInterface());

    // Any other IPv4 interface of this machine answers with its address.
    auto other = std::find_if(system->begin(), system->end(),
                              [](const NetworkInterface& i) { return i.ipv4 && !i.loopback; });
    // A machine may have nothing but loopback, in which case this part is skipped.
    if (other != system->end()) {
        platform::UserDefaults::standard().setString(NetworkInterfaces::kWiFiInterfaceNameKey, other->name);
        ASSERT_TRUE(NetworkInterfaces::wifiInterface());
        // This holds even if the interface has several addresses, since the search above also
        // stopped at its first IPv4 entry.
        EXPECT_EQ(NetworkInterfaces::wifiInterface()->address, other->address);
    }
}

TEST_F(NetworkInterfacesTest, DottedTextRoundTripsAndBadTextIsRefused) {
    EXPECT_EQ(NetworkInterfaces::dottedIPv4(ip("192.168.1.23")), "192.168.1.23");
    // In turn: empty text, too few parts, a part above 255, an IPv6 address, and a trailing blank
    // that must not be ignored.
    for (const char* bad : {"", "192.168.1", "192.168.1.256", "fe80::1", "192.168.1.23 "})
        EXPECT_FALSE(NetworkInterfaces::parseIPv4(bad)) << bad;
}

}  // namespace
