#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class NetworkStatus : int32_t { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// A network-reachability monitor. The state of the network is not probed: it
// is a fact of the run that the application or a test sets with
// setNetworkStatus() (reachable over Wi-Fi by default). A monitor that has
// started its notifier posts kReachabilityChangedNotification, with itself as
// the object, through the default notification centre on the main run loop:
// once for the state it finds at the start, then each time that state
// changes.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();

    // Starts or stops the change notifications of this monitor.
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return notifying_.load(); }

    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;
    const std::string& hostName() const { return hostName_; }

    // Sets the network state of the run. When it changes, every notifying
    // monitor posts its change notification to the main run loop.
    static void setNetworkStatus(NetworkStatus status, bool connectionRequired = false);
    // The device's network state and the started monitors, held by the
    // current owner.
    struct NetworkState;

private:
    struct Private {
        explicit Private() = default;
    };

public:
    Reachability(Private, std::string hostName);
    ~Reachability();

private:
    const std::string hostName_;
    std::atomic<bool> notifying_{false};
};

}  // namespace platform
