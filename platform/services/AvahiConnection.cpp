/*
 * Runs an Avahi client on its own event-loop thread and takes both down in a fixed order. open()
 * makes the loop, the client and the thread in turn; at the first failure it returns null and the
 * destructor frees what was already made.
 */
#include "platform/services/AvahiConnection.h"

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

namespace platform {

std::shared_ptr<AvahiConnection> AvahiConnection::open() {
    std::shared_ptr<AvahiConnection> connection(new AvahiConnection());
    connection->poll_ = avahi_threaded_poll_new();
    if (!connection->poll_) return nullptr;
    int error = 0;
    // No AVAHI_CLIENT_NO_FAIL: without a daemon there is no connection.
    connection->client_ = avahi_client_new(avahi_threaded_poll_get(connection->poll_), AvahiClientFlags(0),
                                           [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
    if (!connection->client_) return nullptr;
    if (avahi_threaded_poll_start(connection->poll_) < 0) return nullptr;
    return connection;
}

AvahiConnection::~AvahiConnection() {
    // Stopping joins the thread, so no callback can run while the client is freed, and the client
    // goes before the loop it was created on. The loop's own thread must not get here, as it
    // cannot join itself.
    if (poll_) avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);
    if (poll_) avahi_threaded_poll_free(poll_);
}

std::string AvahiConnection::lookupName(const std::string& name) {
    if (!name.empty() && name.back() == '.') return name.substr(0, name.size() - 1);
    return name;
}

std::string AvahiConnection::reportedName(const std::string& name) {
    if (name.empty() || name.back() == '.') return name;
    return name + ".";
}

AvahiConnection::Lock::Lock(const AvahiConnection& connection) : poll_(connection.poll_) {
    avahi_threaded_poll_lock(poll_);
}

AvahiConnection::Lock::~Lock() { avahi_threaded_poll_unlock(poll_); }

}  // namespace platform
