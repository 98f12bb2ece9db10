/*
 * Keeps one network state for all monitors and announces its changes. setNetworkStatus stores the
 * new state under the mutex, copies the list of started monitors and posts one task for each to
 * the main run loop; the task sends the notification if the monitor is still alive and notifying.
 * Starting adds a monitor to that list and stopping removes it, while notifying_ on the monitor
 * itself decides at the last moment whether a posted task still speaks.
 */
#include "platform/services/Reachability.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"

#include <vector>

namespace platform {

// The mutex guards the fields after it. The list holds weak references, so being listed does not
// keep a monitor alive.
struct Reachability::NetworkState {
    std::mutex mutex;
    NetworkStatus status = NetworkStatus::ReachableViaWiFi;
    bool connectionRequired = false;
    std::vector<std::weak_ptr<Reachability>> notifying;
};

namespace {

Reachability::NetworkState& reachabilityState() { return *InstanceOwner::shared<Reachability::NetworkState>(); }

}  // namespace

Reachability::Reachability(Private, std::string hostName) : hostName_(std::move(hostName)) {}

Reachability::~Reachability() = default;

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return std::make_shared<Reachability>(Private{}, hostName);
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::make_shared<Reachability>(Private{}, std::string());
}

bool Reachability::startNotifier() {
    // The exchange lets one of several starts do the work; a repeated start neither lists the
    // monitor twice nor posts again.
    if (notifying_.exchange(true)) return true;
    {
        auto& shared = reachabilityState();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // A monitor destroyed without stopping leaves an expired entry behind, which is cleared
        // out here.
        std::erase_if(shared.notifying, [](const std::weak_ptr<Reachability>& m) { return m.expired(); });
        shared.notifying.push_back(weak_from_this());
    }
    // A started monitor reports the reachabilityState it finds first, as the platform's
    // does once it has looked at the network.
    std::weak_ptr<Reachability> weak = weak_from_this();
    RunLoop::main().post([weak] {
        auto monitor = weak.lock();
        if (!monitor || !monitor->isNotifying()) return;
        NotificationCenter::defaultCenter().postNotificationName(kReachabilityChangedNotification, monitor);
    });
    return true;
}

void Reachability::stopNotifier() {
    if (!notifying_.exchange(false)) return;
    // A monitor may stop while its owner ends: nothing is made for it then.
    const auto held = InstanceOwner::installed<NetworkState>();
    if (!held) return;
    auto& shared = *held;
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::erase_if(shared.notifying, [this](const std::weak_ptr<Reachability>& m) {
        auto monitor = m.lock();
        return !monitor || monitor.get() == this;
    });
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    auto& shared = reachabilityState();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.status;
}

bool Reachability::connectionRequired() const {
    auto& shared = reachabilityState();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.connectionRequired;
}

void Reachability::setNetworkStatus(NetworkStatus status, bool connectionRequired) {
    std::vector<std::weak_ptr<Reachability>> monitors;
    {
        auto& shared = reachabilityState();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.status == status && shared.connectionRequired == connectionRequired) return;
        shared.status = status;
        shared.connectionRequired = connectionRequired;
        // The copy lets the posting below run without the mutex held.
        monitors = shared.notifying;
    }
    // The monitors announce the change on the main run loop; a monitor that
    // stopped or died before the task runs announces nothing.
    for (auto& weak : monitors) {
        RunLoop::main().post([weak] {
            auto monitor = weak.lock();
            if (!monitor || !monitor->isNotifying()) return;
            NotificationCenter::defaultCenter().postNotificationName(kReachabilityChangedNotification, monitor);
        });
    }
}

}  // namespace platform
