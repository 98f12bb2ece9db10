#pragma once
#include <memory>
#include <string>

struct AvahiClient;
struct AvahiThreadedPoll;

namespace platform {

// One connection to the system's Avahi daemon (over the D-Bus system bus),
// with the thread that runs its callbacks. Objects of the connection are made
// and freed while holding its lock; its callbacks run with the lock held.
class AvahiConnection {
public:
    // A running connection; null when the daemon cannot be reached.
    static std::shared_ptr<AvahiConnection> open();
    ~AvahiConnection();
    AvahiConnection(const AvahiConnection&) = delete;
    AvahiConnection& operator=(const AvahiConnection&) = delete;

    AvahiClient* client() const { return client_; }

    // Service types and domains are written with a closing "." by the
    // callers ("_smb._tcp.", "local."); the daemon takes and gives them
    // without it.
    static std::string lookupName(const std::string& name);
    static std::string reportedName(const std::string& name);

    // Holds the connection's lock (never on its own callback thread).
    class Lock {
    public:
        explicit Lock(const AvahiConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        AvahiThreadedPoll* poll_;
    };

private:
    AvahiConnection() = default;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
};

}  // namespace platform
