#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class NetService;
class NetServiceBrowser;

// Receiver of a browser's reports, always on the main thread.
class NetServiceBrowserDelegate {
public:
    virtual ~NetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserDidFindServiceMoreComing(const std::shared_ptr<NetServiceBrowser>& /*browser*/,
                                                           const std::shared_ptr<NetService>& /*service*/,
                                                           bool /*moreComing*/) {}
    virtual void netServiceBrowserDidRemoveServiceMoreComing(const std::shared_ptr<NetServiceBrowser>& /*browser*/,
                                                             const std::shared_ptr<NetService>& /*service*/,
                                                             bool /*moreComing*/) {}
    virtual void netServiceBrowserDidStopSearch(const std::shared_ptr<NetServiceBrowser>& /*browser*/) {}
    virtual void netServiceBrowserDidNotSearch(const std::shared_ptr<NetServiceBrowser>& /*browser*/,
                                               int32_t /*errorCode*/) {}
};

// Searches the local network for services of one type in one domain by DNS
// service discovery, reporting each service found and removed.
//
// The search itself is done by a discovery back end (a subclass) that the
// application installs (PlatformHooks::netServiceBrowserMaker). Without one
// there is no discovery on this system, and every search fails with
// kNetServicesUnknownError. Reports
// reach the delegate on the main thread whichever thread the back end uses;
// none arrives after stop().
class NetServiceBrowser : public std::enable_shared_from_this<NetServiceBrowser> {
public:
    // A browser of the installed back end (PlatformHooks), or one that
    // cannot search.
    static std::shared_ptr<NetServiceBrowser> make();

    NetServiceBrowser() = default;
    virtual ~NetServiceBrowser() = default;

    void setDelegate(std::weak_ptr<NetServiceBrowserDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NetServiceBrowserDelegate> delegate() const { return delegate_.lock(); }

    // Main thread. Starts a search (type such as "_http._tcp.", domain such
    // as "local."). A failure to start, or a second search while one runs, is
    // reported by netServiceBrowserDidNotSearch.
    void searchForServicesOfTypeInDomain(const std::string& type, const std::string& domain);
    // Main thread. Ends the search; the delegate then hears
    // netServiceBrowserDidStopSearch.
    void stop();
    bool isSearching() const { return searching_; }

protected:
    // Back-end hooks, called on the main thread. startSearching answers
    // whether the search could start.
    virtual bool startSearching(const std::string& /*type*/, const std::string& /*domain*/) { return false; }
    virtual void stopSearching() {}
    // Back-end reports, from any thread.
    void foundService(std::shared_ptr<NetService> service, bool moreComing);
    void removedService(std::shared_ptr<NetService> service, bool moreComing);
    void searchFailed(int32_t errorCode);

private:
    // Runs the report on the main thread when the search that was current at
    // the time of the call is still running.
    void postIfCurrent(std::function<void(NetServiceBrowser&)> report);
    void endSearch();
    void postDidNotSearch(int32_t errorCode);

    std::weak_ptr<NetServiceBrowserDelegate> delegate_;
    bool searching_ = false;
    std::atomic<uint64_t> generation_{0};
};

}  // namespace platform
