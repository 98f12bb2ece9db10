#include "platform/services/AvahiNetService.h"

#include "platform/services/AvahiConnection.h"

#include <avahi-client/lookup.h>
#include <netinet/in.h>

#include <cstring>

namespace platform {

AvahiNetService::AvahiNetService(std::shared_ptr<AvahiConnection> connection, std::string domain, std::string type,
                                 std::string name)
    : NetService(std::move(domain), std::move(type), std::move(name)), connection_(std::move(connection)) {}

AvahiNetService::~AvahiNetService() {
    // A service that never resolved may end on the connection's own thread
    // (made by a report that was then dropped), where the lock must not be taken.
    if (!resolverMade_.load()) return;
    AvahiConnection::Lock lock(*connection_);
    freeResolver();
}

void AvahiNetService::freeResolver() {
    if (resolver_) avahi_service_resolver_free(resolver_);
    resolver_ = nullptr;
}

void AvahiNetService::startResolving() {
    resolverMade_ = true;
    AvahiConnection::Lock lock(*connection_);
    freeResolver();
    // The answer is asked for as IPv4: the callers use IPv4 addresses only.
    resolver_ = avahi_service_resolver_new(
        connection_->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name().c_str(),
        AvahiConnection::lookupName(type()).c_str(), AvahiConnection::lookupName(domain()).c_str(), AVAHI_PROTO_INET,
        AvahiLookupFlags(0),
        [](AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*, const char*,
           const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
           AvahiLookupResultFlags, void* user) {
            // On the connection's thread, its lock held.
            auto* self = static_cast<AvahiNetService*>(user);
            self->freeResolver();
            if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
                self->failedToResolve(kNetServicesUnknownError);
                return;
            }
            sockaddr_in socketAddress{};
            socketAddress.sin_family = AF_INET;
            socketAddress.sin_port = htons(port);
            socketAddress.sin_addr.s_addr = address->data.ipv4.address;
            std::vector<uint8_t> bytes(sizeof socketAddress);
            std::memcpy(bytes.data(), &socketAddress, sizeof socketAddress);
            self->resolvedAddresses({std::move(bytes)});
        },
        this);
    if (!resolver_) failedToResolve(kNetServicesUnknownError);
}

void AvahiNetService::stopResolving() {
    AvahiConnection::Lock lock(*connection_);
    freeResolver();
}

}  // namespace platform
