#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class NetService;
class Timer;

// Receiver of a service's resolution reports, always on the main thread.
class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceDidResolveAddress(const std::shared_ptr<NetService>& /*service*/) {}
    virtual void netServiceDidNotResolve(const std::shared_ptr<NetService>& /*service*/, int32_t /*errorCode*/) {}
    virtual void netServiceDidStop(const std::shared_ptr<NetService>& /*service*/) {}
};

// A service announced on the local network by DNS service discovery (name,
// type, domain), which can be resolved to its socket addresses.
//
// The resolution itself is done by a discovery back end (a subclass); this
// class keeps its time-out on the main run loop (so the driven clock governs
// it) and hands every report to the delegate on the main thread. A back end
// may report from any thread; a report that arrives after the resolution was
// stopped or timed out is dropped.
class NetService : public std::enable_shared_from_this<NetService> {
public:
    // Error codes of the reports.
    static constexpr int32_t kNetServicesUnknownError = -72000;
    static constexpr int32_t kNetServicesActivityInProgress = -72003;
    static constexpr int32_t kNetServicesTimeoutError = -72007;

    NetService(std::string domain, std::string type, std::string name);
    virtual ~NetService();

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    const std::string& domain() const { return domain_; }
    // Same name, type and domain: the same service, whichever object a back
    // end made for it.
    bool isEqualTo(const NetService& other) const;

    // Socket addresses (the bytes of a sockaddr_in or sockaddr_in6 each) of
    // the last resolution, in the order the back end gave them. Main thread.
    const std::vector<std::vector<uint8_t>>& addresses() const { return addresses_; }

    void setDelegate(std::weak_ptr<NetServiceDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NetServiceDelegate> delegate() const { return delegate_.lock(); }

    // Main thread. Starts resolving; when no address came within the time-out
    // (seconds; 0 or less waits without limit), the delegate hears
    // netServiceDidNotResolve with kNetServicesTimeoutError. A second call
    // while resolving is answered with kNetServicesActivityInProgress.
    void resolveWithTimeout(double seconds);
    // Main thread. Ends a resolution in progress; the delegate then hears
    // netServiceDidStop.
    void stop();
    bool isResolving() const { return resolving_; }

protected:
    // Back-end hooks, called on the main thread.
    virtual void startResolving() {}
    virtual void stopResolving() {}
    // Back-end reports, from any thread.
    void resolvedAddresses(std::vector<std::vector<uint8_t>> addresses);
    void failedToResolve(int32_t errorCode);

private:
    void endResolution();
    void postToDelegate(void (*report)(NetServiceDelegate&, const std::shared_ptr<NetService>&, int32_t),
                        int32_t errorCode);

    const std::string domain_;
    const std::string type_;
    const std::string name_;
    std::vector<std::vector<uint8_t>> addresses_;
    std::weak_ptr<NetServiceDelegate> delegate_;
    bool resolving_ = false;
    // Counts resolutions begun and ended, so that a late back-end report is
    // told from a current one.
    std::atomic<uint64_t> generation_{0};
    std::shared_ptr<Timer> timeout_;
};

}  // namespace platform
