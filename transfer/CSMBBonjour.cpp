/*
 * Finds SMB servers on the Wi-Fi network through Bonjour. The browser hands over services, each is
 * held in services_ while its address is being resolved, and addresses on the Wi-Fi network are
 * passed to the delegate. The finished report waits until the browser is gone and services_ is
 * empty, so the handlers that remove either one go through finishIfIdle. servicesLock_ guards the
 * list and is released before the delegate is called, because the delegate may call back into this
 * object.
 */
#include "transfer/CSMBBonjour.h"

#include "platform/services/LockedField.h"
#include "platform/services/NetworkInterfaces.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

using platform::NetService;
using platform::NetServiceBrowser;
using platform::NetworkInterfaces;

namespace {

// The host-order IPv4 address held in a socket address, or nullopt for any
// other family or a record too short to hold one.
std::optional<uint32_t> ipv4Of(const std::vector<uint8_t>& socketAddress) {
    if (socketAddress.size() < sizeof(sockaddr_in)) return std::nullopt;
    sockaddr_in address{};
    // Copied into a local struct because the byte buffer need not be aligned for sockaddr_in. The
    // size test above keeps the copy inside the buffer.
    std::memcpy(&address, socketAddress.data(), sizeof address);
    if (address.sin_family != AF_INET) return std::nullopt;
    return ntohl(address.sin_addr.s_addr);
}

}  // namespace

void CSMBBonjour::startBonjour() {
    {
        std::lock_guard<std::mutex> lock(servicesLock_);
        services_.clear();
    }
    // Allows one finished report for the new search.
    finishedReported_ = false;
    // A browser that is still held is used again; a new one is made only after the last was
    // dropped.
    if (!serviceMacBrowser_) {
        serviceMacBrowser_ = NetServiceBrowser::make();
        serviceMacBrowser_->setDelegate(weak_from_this());
    }
    serviceMacBrowser_->searchForServicesOfTypeInDomain(kServiceType, kServiceDomain);
}

void CSMBBonjour::stopAllBonjour() {
    // The browser is dropped first, so a late stop message from it no longer matches
    // serviceMacBrowser_ and is ignored. This call sends no finished report itself.
    if (serviceMacBrowser_) {
        serviceMacBrowser_->stop();
        serviceMacBrowser_.reset();
    }
    std::lock_guard<std::mutex> lock(servicesLock_);
    for (const auto& service : services_) service->stop();
    services_.clear();
    servicesDropped_ = true;
}

std::optional<std::string> CSMBBonjour::localWiFiIPAddress() {
    auto wifi = NetworkInterfaces::wifiInterface();
    if (!wifi) return std::nullopt;
    return NetworkInterfaces::dottedIPv4(wifi->address);
}

std::vector<std::shared_ptr<NetService>> CSMBBonjour::services() const {
    return platform::LockedField::read(servicesLock_, services_);
}

void CSMBBonjour::setServices(std::vector<std::shared_ptr<NetService>> services) {
    std::lock_guard<std::mutex> lock(servicesLock_);
    services_ = std::move(services);
    // Installing a list also lets newly found services be added again.
    servicesDropped_ = false;
}

bool CSMBBonjour::servicesEmpty() const {
    std::lock_guard<std::mutex> lock(servicesLock_);
    return services_.empty();
}

void CSMBBonjour::finishIfIdle() {
    // All three conditions count: the search is over, nothing was reported yet and no service is
    // pending. The flag is set before the delegate is called, so a nested call cannot report
    // twice.
    if (serviceMacBrowser_ || finishedReported_ || !servicesEmpty()) return;
    finishedReported_ = true;
    if (auto delegate = delgate()) delegate->CSMBBonjourDidFinished(*this);
}

void CSMBBonjour::netServiceBrowserDidFindServiceMoreComing(const std::shared_ptr<NetServiceBrowser>&,
                                                            const std::shared_ptr<NetService>& service, bool) {
    {
        std::lock_guard<std::mutex> lock(servicesLock_);
        // After stopAllBonjour there is no list to hold the service.
        if (servicesDropped_) return;
        // Listed before resolving starts, since netServiceDidResolveAddress ignores a service that
        // is not in the list.
        services_.push_back(service);
    }
    service->setDelegate(weak_from_this());
    service->resolveWithTimeout(kResolveTimeout);
}

void CSMBBonjour::netServiceBrowserDidRemoveServiceMoreComing(const std::shared_ptr<NetServiceBrowser>&,
                                                              const std::shared_ptr<NetService>& service, bool) {
    service->stop();
    // The delegate hears of the removal even when the service has left the list, as a resolved one
    // has.
    if (auto delegate = delgate()) delegate->CSMBBonjourDidRemoveHost(*this, service->name());
    bool wasPending = false;
    {
        std::lock_guard<std::mutex> lock(servicesLock_);
        // The browser may hand over another object for the same service:
        // stop and drop the one that is being resolved.
        auto gone = std::remove_if(services_.begin(), services_.end(), [&](const std::shared_ptr<NetService>& held) {
            if (held != service && !held->isEqualTo(*service)) return false;
            held->stop();
            return true;
        });
        // Read before the erase, which invalidates the iterator.
        wasPending = gone != services_.end();
        services_.erase(gone, services_.end());
    }
    // The last pending service gone after the search ended: nothing is left
    // to wait for.
    if (wasPending) finishIfIdle();
}

void CSMBBonjour::netServiceBrowserDidStopSearch(const std::shared_ptr<NetServiceBrowser>& browser) {
    // A message from an earlier browser must not end the current search.
    if (browser != serviceMacBrowser_) return;
    serviceMacBrowser_.reset();
    finishIfIdle();
}

void CSMBBonjour::netServiceBrowserDidNotSearch(const std::shared_ptr<NetServiceBrowser>& browser, int32_t) {
    if (browser != serviceMacBrowser_) return;
    // The failed search ends like a stopped one: services found before the failure can still
    // resolve and hold back the finished report.
    serviceMacBrowser_->stop();
    serviceMacBrowser_.reset();
    finishIfIdle();
}

void CSMBBonjour::netServiceDidResolveAddress(const std::shared_ptr<NetService>& service) {
    {
        std::lock_guard<std::mutex> lock(servicesLock_);
        // Drops a late answer for a service that was removed or stopped in the meantime.
        if (std::find(services_.begin(), services_.end(), service) == services_.end()) return;
    }
    // The delegate may stop everything while hearing a report, so walk a copy.
    const std::vector<std::vector<uint8_t>> addresses = service->addresses();
    bool reported = false;
    for (const auto& socketAddress : addresses) {
        auto address = ipv4Of(socketAddress);
        if (!address) continue;
        auto wifi = NetworkInterfaces::wifiInterface();
        // Skips addresses outside the Wi-Fi network. With one matching IPv4 address and one IPv6
        // address, the delegate hears one report; two matching addresses give two reports with the
        // same name.
        if (!wifi || !NetworkInterfaces::onSameNetwork(*wifi, *address)) continue;
        if (auto delegate = delgate())
            delegate->CSMBBonjourDidRecvHostIpAddressAndWorkgroup(*this, service->name(),
                                                                  NetworkInterfaces::dottedIPv4(*address), kWorkgroup);
        {
            std::lock_guard<std::mutex> lock(servicesLock_);
            service->stop();
            // With a second matching address the service is already gone from the list, and this
            // erases nothing.
            services_.erase(std::remove(services_.begin(), services_.end(), service), services_.end());
        }
        reported = true;
    }
    // After the whole walk, so that no report follows the finished one.
    if (reported) finishIfIdle();
}

void CSMBBonjour::netServiceDidNotResolve(const std::shared_ptr<NetService>& service, int32_t) {
    bool wasPending = false;
    {
        std::lock_guard<std::mutex> lock(servicesLock_);
        auto gone = std::remove(services_.begin(), services_.end(), service);
        wasPending = gone != services_.end();
        services_.erase(gone, services_.end());
    }
    // The delegate is not told of the failed service itself, but losing the last pending one can
    // complete the search.
    if (wasPending) finishIfIdle();
}

// Needs no work, as the callers of stop() update the list themselves. Taking servicesLock_ here
// would deadlock if stop() called back at once, since some calls are made with it held.
void CSMBBonjour::netServiceDidStop(const std::shared_ptr<NetService>&) {}
