#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One address of a network interface, as the system lists it.
struct NetworkInterface {
    std::string name;
    bool loopback = false;
    bool ipv4 = false;      // address family IPv4; the fields below are set only then
    uint32_t address = 0;   // host byte order
    uint32_t netmask = 0;   // host byte order; all ones when the system gave none
};

// The device's network interfaces and its Wi-Fi address.
//
// Which interface is the Wi-Fi one is a setting: the user default
// kWiFiInterfaceNameKey, "wlan0" when it is not set.
class NetworkInterfaces {
public:
    static constexpr const char* kWiFiInterfaceNameKey = "QuillWiFiInterfaceName";
    static constexpr const char* kDefaultWiFiInterfaceName = "wlan0";

    // The interface list, in the system's order; nullopt when the system
    // could not give one. Comes from the installed source
    // (PlatformHooks::networkInterfaces, tests), else the system.
    static std::optional<std::vector<NetworkInterface>> list();
    // The system's own list (getifaddrs).
    static std::optional<std::vector<NetworkInterface>> systemList();

    static std::string wifiInterfaceName();
    // The first IPv4, non-loopback entry of the named interface.
    static std::optional<NetworkInterface> firstIPv4Of(const std::vector<NetworkInterface>& interfaces,
                                                       const std::string& name);
    // The Wi-Fi interface's IPv4 entry, or nullopt.
    static std::optional<NetworkInterface> wifiInterface();

    // Dotted-decimal text of a host-order IPv4 address.
    static std::string dottedIPv4(uint32_t address);
    // Parses dotted-decimal text into a host-order address.
    static std::optional<uint32_t> parseIPv4(const std::string& text);
    // Whether the address lies on the interface's network (same bits under
    // the interface's netmask).
    static bool onSameNetwork(const NetworkInterface& interface, uint32_t address);
};

}  // namespace platform
