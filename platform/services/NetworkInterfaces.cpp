/*
 * Reads the system's interface list into plain values and picks the Wi-Fi entry from it by its
 * configured name. Addresses are turned into host byte order on the way in and back into network
 * order only for the text conversion, so masks can be applied to them directly.
 */
#include "platform/services/NetworkInterfaces.h"

#include "platform/services/OwnedHandle.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/UserDefaults.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {

std::optional<std::vector<NetworkInterface>> NetworkInterfaces::systemList() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return std::nullopt;
    IfAddrs owned(raw);
    std::vector<NetworkInterface> result;
    for (const ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
        // The system lists an entry per address, so one interface name can appear several times;
        // entries of other families are kept with ipv4 false.
        NetworkInterface item;
        item.name = entry->ifa_name ? entry->ifa_name : "";
        item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // An interface without an address (one that is down, say) is listed
        // with a null address.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            item.ipv4 = true;
            item.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            // Without a usable netmask the network shrinks to the one address, so onSameNetwork
            // then accepts nothing else.
            item.netmask = 0xFFFFFFFFu;
            if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET)
                item.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        }
        result.push_back(std::move(item));
    }
    return result;
}

std::optional<std::vector<NetworkInterface>> NetworkInterfaces::list() {
    const auto hooks = PlatformHooks::installed();
    // An installed source replaces the system's list entirely: when it gives nullopt, that is the
    // answer, with no second try at the system.
    return hooks->networkInterfaces ? hooks->networkInterfaces() : systemList();
}

std::string NetworkInterfaces::wifiInterfaceName() {
    auto name = UserDefaults::standard().stringForKey(kWiFiInterfaceNameKey);
    // An empty setting counts as not set; it would match no real interface name.
    return name && !name->empty() ? *name : kDefaultWiFiInterfaceName;
}

std::optional<NetworkInterface> NetworkInterfaces::firstIPv4Of(const std::vector<NetworkInterface>& interfaces,
                                                               const std::string& name) {
    for (const auto& item : interfaces) {
        if (!item.ipv4 || item.loopback) continue;
        if (item.name == name) return item;
    }
    return std::nullopt;
}

std::optional<NetworkInterface> NetworkInterfaces::wifiInterface() {
    auto interfaces = list();
    if (!interfaces) return std::nullopt;
    return firstIPv4Of(*interfaces, wifiInterfaceName());
}

std::string NetworkInterfaces::dottedIPv4(uint32_t address) {
    in_addr raw{};
    raw.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &raw, text, sizeof text)) return {};
    return text;
}

std::optional<uint32_t> NetworkInterfaces::parseIPv4(const std::string& text) {
    in_addr raw{};
    // Accepts four decimal parts only: "10.1" or a host name gives nullopt.
    if (inet_pton(AF_INET, text.c_str(), &raw) != 1) return std::nullopt;
    return ntohl(raw.s_addr);
}

bool NetworkInterfaces::onSameNetwork(const NetworkInterface& interface, uint32_t address) {
    return interface.ipv4 && (address & interface.netmask) == (interface.address & interface.netmask);
}

}  // namespace platform
