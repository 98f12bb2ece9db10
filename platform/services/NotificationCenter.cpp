#include "platform/services/NotificationCenter.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() { return *InstanceOwner::shared<NotificationCenter>(); }

NotificationCenter::~NotificationCenter() {
    std::vector<Registration> dropped;  // destroyed after the lock, as removeObserver does
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(registrations_);
}

void NotificationCenter::addObserver(const std::weak_ptr<void>& observer, const std::string& name, Handler handler) {
    auto alive = observer.lock();
    if (!alive || !handler) return;
    Registration registration;
    registration.observer = observer;
    registration.key = alive.get();
    registration.name = name;
    registration.handler = std::move(handler);
    registration.removed = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer) {
    if (!observer) return;
    std::vector<Registration> dropped;  // destroyed after the lock: a handler's captures may call back
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            if (it->key == observer || it->observer.expired()) {
                it->removed->store(true);
                dropped.push_back(std::move(*it));
                it = registrations_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    if (!observer) return;
    std::vector<Registration> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            if ((it->key == observer && it->name == name) || it->observer.expired()) {
                it->removed->store(true);
                dropped.push_back(std::move(*it));
                it = registrations_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void NotificationCenter::postNotification(const Notification& notification) {
    struct Delivery {
        std::shared_ptr<void> observer;  // kept alive while its handler runs
        Handler handler;
        std::shared_ptr<std::atomic<bool>> removed;
    };
    std::vector<Delivery> deliveries;
    std::vector<Registration> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            // Only a registration of the posted name takes a hold on its
            // observer, and the hold leaves the lock inside the delivery: a
            // hold dropped here could be the observer's last, and its
            // destructor, run under the lock, may unregister itself.
            const bool posted = it->name == notification.name;
            std::shared_ptr<void> alive = posted ? it->observer.lock() : nullptr;
            if (posted ? !alive : it->observer.expired()) {  // the observer died: prune its registration
                it->removed->store(true);
                dropped.push_back(std::move(*it));
                it = registrations_.erase(it);
                continue;
            }
            if (alive) deliveries.push_back({std::move(alive), it->handler, it->removed});
            ++it;
        }
    }
    dropped.clear();
    for (auto& delivery : deliveries) {
        if (delivery.removed->load()) continue;  // removed by an earlier handler of this delivery
        delivery.handler(notification);
    }
}

void NotificationCenter::postNotificationName(const std::string& name, std::shared_ptr<void> object,
                                              std::map<std::string, std::any> userInfo) {
    postNotification(Notification{name, std::move(object), std::move(userInfo)});
}

size_t NotificationCenter::registrationCount(const void* observer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const auto& registration : registrations_) {
        if (registration.key == observer && !registration.observer.expired()) ++count;
    }
    return count;
}

void NotificationCenter::removeAllObservers() {
    std::vector<Registration> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& registration : registrations_) registration.removed->store(true);
    dropped.swap(registrations_);
    // `dropped` is declared before the lock, so it is destroyed after the unlock.
}

}  // namespace platform
