/*
 * Keeps one shared checker that copies the watched monitor's state whenever that monitor posts a
 * change, so that queries read the stored copy. Starting a check subscribes first and then swaps
 * the monitor, so the monitor's first report already finds an observer. The mutex guards the
 * monitor pointer and both status fields.
 */
#include "core/ReachabilityAutoChecker.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Reachability.h"

std::shared_ptr<ReachabilityAutoChecker> ReachabilityAutoChecker::sharedChecker() {
    return platform::InstanceOwner::shared<ReachabilityAutoChecker>([] {
        auto made = std::make_shared<ReachabilityAutoChecker>();
        // Subscribing needs weak_from_this, which stays empty until a shared_ptr owns the object,
        // so the constructor could not do this.
        made->subscribe();
        return made;
    });
}

void ReachabilityAutoChecker::subscribe() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Every start of a check subscribes again; removing first keeps the registrations from piling
    // up.
    center.removeObserver(this, platform::Reachability::kReachabilityChangedNotification);
    // The callback holds only a weak pointer, so the registration doesn't keep the checker alive.
    std::weak_ptr<ReachabilityAutoChecker> weak = weak_from_this();
    center.addObserver(weak, platform::Reachability::kReachabilityChangedNotification,
                       [weak](const platform::Notification& note) {
                           if (auto self = weak.lock()) self->statusChanged(note.object);
                       });
}

void ReachabilityAutoChecker::startCheckWithReachability(const std::shared_ptr<platform::Reachability>& monitor) {
    auto checker = sharedChecker();
    checker->subscribe();  // again, in case the registrations were dropped
    checker->watch(monitor);
}

void ReachabilityAutoChecker::watch(const std::shared_ptr<platform::Reachability>& monitor) {
    // Carries the old monitor out of the locked block. The monitors are stopped and started
    // unlocked because statusChanged takes the same non-recursive mutex, and a notification posted
    // during those calls would deadlock.
    std::shared_ptr<platform::Reachability> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(reachability_);
        reachability_ = monitor;
    }
    // A monitor given a second time is started again without being stopped; a null one just ends
    // the watching.
    if (previous && previous != monitor) previous->stopNotifier();
    if (monitor) monitor->startNotifier();
}

void ReachabilityAutoChecker::statusChanged(const std::shared_ptr<void>& poster) {
    std::lock_guard lock(mutex_);
    // Only the watched monitor's reports count; the object of a notification
    // is taken for a monitor only when it is the one we watch.
    if (!reachability_ || poster.get() != static_cast<void*>(reachability_.get())) return;
    // Stored as a number, of which isReachable takes 0 as not reachable.
    networkStatus_ = static_cast<int32_t>(reachability_->currentReachabilityStatus());
    connectionRequired_ = reachability_->connectionRequired();
}

bool ReachabilityAutoChecker::isReachable() {
    auto checker = sharedChecker();
    std::lock_guard lock(checker->mutex_);
    return checker->reachability_ && checker->networkStatus_ != 0;
}

std::shared_ptr<platform::Reachability> ReachabilityAutoChecker::reachability() const {
    std::lock_guard lock(mutex_);
    return reachability_;
}

int32_t ReachabilityAutoChecker::networkStatus() const {
    std::lock_guard lock(mutex_);
    return networkStatus_;
}

bool ReachabilityAutoChecker::connectionRequired() const {
    std::lock_guard lock(mutex_);
    return connectionRequired_;
}

ReachabilityAutoChecker::~ReachabilityAutoChecker() {
    if (reachability_) reachability_->stopNotifier();
}
