#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {
class Reachability;
}

// Keeps the last status that the watched reachability monitor reported.
class ReachabilityAutoChecker : public std::enable_shared_from_this<ReachabilityAutoChecker> {
public:
    // Made on first use and subscribed at once to the monitors' change
    // notification.
    static std::shared_ptr<ReachabilityAutoChecker> sharedChecker();

    // Stops the monitor watched so far, watches the given one and starts its
    // notifications. The status stays as it was until the first notification.
    static void startCheckWithReachability(const std::shared_ptr<platform::Reachability>& monitor);
    // False when no monitor is watched; else whether the stored status is
    // not "not reachable".
    static bool isReachable();

    std::shared_ptr<platform::Reachability> reachability() const;
    int32_t networkStatus() const;
    bool connectionRequired() const;

    ReachabilityAutoChecker() = default;
    // Stops the monitor watched.
    ~ReachabilityAutoChecker();

private:
    void subscribe();
    void watch(const std::shared_ptr<platform::Reachability>& monitor);
    void statusChanged(const std::shared_ptr<void>& poster);

    mutable std::mutex mutex_;
    std::shared_ptr<platform::Reachability> reachability_;
    int32_t networkStatus_ = 0;
    bool connectionRequired_ = false;
};
