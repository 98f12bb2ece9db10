#pragma once
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    std::shared_ptr<void> object;
    std::map<std::string, std::any> userInfo;
};

// Notifications by fixed name, delivered synchronously on the posting thread
// to the observers registered for that name, in registration order.
//
// Observers are held weakly: a registration whose observer has died is
// skipped and pruned. Adding the same observer twice for a name delivers
// twice; callers that must not observe twice remove before adding.
// Thread-safe. Delivery works on a copy of the registrations, outside the
// lock, so a handler may add or remove observers (itself or others); a
// registration removed during a delivery is not called after its removal.
// The observer is kept alive while its handler runs.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The centre held by the current owner.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;
    // Clears under the lock: a worker that removed its registration just
    // before the owner ended the centre is ordered before the end.
    ~NotificationCenter();

    void addObserver(const std::weak_ptr<void>& observer, const std::string& name, Handler handler);
    // Removes every registration of the observer.
    void removeObserver(const void* observer);
    // Removes the observer's registrations for one name.
    void removeObserver(const void* observer, const std::string& name);

    void postNotification(const Notification& notification);
    void postNotificationName(const std::string& name, std::shared_ptr<void> object = {},
                              std::map<std::string, std::any> userInfo = {});

    // Live registrations of an observer (all names), for tests.
    size_t registrationCount(const void* observer) const;
    // For tests: forgets every registration.
    void removeAllObservers();

private:
    struct Registration {
        std::weak_ptr<void> observer;
        const void* key = nullptr;
        std::string name;
        Handler handler;
        std::shared_ptr<std::atomic<bool>> removed;
    };
    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
};

}  // namespace platform
