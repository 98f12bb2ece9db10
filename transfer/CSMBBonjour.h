#pragma once
#include "platform/services/NetService.h"
#include "platform/services/NetServiceBrowser.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CSMBBonjour;

// Receiver of the discovery's reports, on the main thread.
class CSMBBonjourDelegate {
public:
    virtual ~CSMBBonjourDelegate() = default;
    // An SMB server on the Wi-Fi network: its service name, IPv4 address and
    // workgroup (always "WORKGROUP").
    virtual void CSMBBonjourDidRecvHostIpAddressAndWorkgroup(CSMBBonjour& /*bonjour*/, const std::string& /*host*/,
                                                             const std::string& /*ipAddress*/,
                                                             const std::string& /*workgroup*/) {}
    // A server announced earlier has gone.
    virtual void CSMBBonjourDidRemoveHost(CSMBBonjour& /*bonjour*/, const std::string& /*host*/) {}
    // The search has stopped and no service is still being resolved.
    virtual void CSMBBonjourDidFinished(CSMBBonjour& /*bonjour*/) {}
};

// Finds SMB file servers on the local network by DNS service discovery and
// reports each one whose IPv4 address lies on the device's Wi-Fi network.
// Make it with std::make_shared (the browser and the services hold it as a
// weak delegate) and use it on the main thread.
class CSMBBonjour : public platform::NetServiceBrowserDelegate,
                    public platform::NetServiceDelegate,
                    public std::enable_shared_from_this<CSMBBonjour> {
public:
    static constexpr const char* kServiceType = "_smb._tcp.";
    static constexpr const char* kServiceDomain = "local.";
    static constexpr const char* kWorkgroup = "WORKGROUP";
    static constexpr double kResolveTimeout = 300.0;

    CSMBBonjour() = default;
    ~CSMBBonjour() override = default;

    // Empties the list of services and searches for SMB services in the local
    // domain, making the browser when there is none.
    void startBonjour();
    // Stops the search and every resolution, and drops the list of services:
    // the object does not discover again after this.
    void stopAllBonjour();

    // The device's Wi-Fi IPv4 address in dotted form, or nullopt.
    static std::optional<std::string> localWiFiIPAddress();

    // Services found and still being resolved (a copy).
    std::vector<std::shared_ptr<platform::NetService>> services() const;
    void setServices(std::vector<std::shared_ptr<platform::NetService>> services);
    std::shared_ptr<platform::NetServiceBrowser> serviceMacBrowser() const { return serviceMacBrowser_; }
    void setServiceMacBrowser(std::shared_ptr<platform::NetServiceBrowser> browser) {
        serviceMacBrowser_ = std::move(browser);
    }
    std::shared_ptr<CSMBBonjourDelegate> delgate() const { return delgate_.lock(); }
    void setDelgate(std::weak_ptr<CSMBBonjourDelegate> delegate) { delgate_ = std::move(delegate); }

    // Browser reports.
    void netServiceBrowserDidFindServiceMoreComing(const std::shared_ptr<platform::NetServiceBrowser>& browser,
                                                   const std::shared_ptr<platform::NetService>& service,
                                                   bool moreComing) override;
    void netServiceBrowserDidRemoveServiceMoreComing(const std::shared_ptr<platform::NetServiceBrowser>& browser,
                                                     const std::shared_ptr<platform::NetService>& service,
                                                     bool moreComing) override;
    void netServiceBrowserDidStopSearch(const std::shared_ptr<platform::NetServiceBrowser>& browser) override;
    void netServiceBrowserDidNotSearch(const std::shared_ptr<platform::NetServiceBrowser>& browser,
                                       int32_t errorCode) override;

    // Service reports.
    void netServiceDidResolveAddress(const std::shared_ptr<platform::NetService>& service) override;
    void netServiceDidNotResolve(const std::shared_ptr<platform::NetService>& service, int32_t errorCode) override;
    void netServiceDidStop(const std::shared_ptr<platform::NetService>& service) override;

private:
    // Reports finished, once per search, when no browser is left and no
    // service is pending.
    void finishIfIdle();
    bool servicesEmpty() const;

    mutable std::mutex servicesLock_;  // guards services_ and servicesDropped_
    std::vector<std::shared_ptr<platform::NetService>> services_;
    bool servicesDropped_ = false;
    std::shared_ptr<platform::NetServiceBrowser> serviceMacBrowser_;
    std::weak_ptr<CSMBBonjourDelegate> delgate_;
    bool finishedReported_ = false;
};
