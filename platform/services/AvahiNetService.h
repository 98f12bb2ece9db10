#pragma once
#include "platform/services/NetService.h"

#include <atomic>
#include <memory>

struct AvahiServiceResolver;

namespace platform {

class AvahiConnection;

// A service found by the Avahi back end, resolved through the daemon to its
// IPv4 address and port.
class AvahiNetService : public NetService {
public:
    AvahiNetService(std::shared_ptr<AvahiConnection> connection, std::string domain, std::string type,
                    std::string name);
    ~AvahiNetService() override;

protected:
    void startResolving() override;
    void stopResolving() override;

private:
    void freeResolver();
    std::shared_ptr<AvahiConnection> connection_;
    AvahiServiceResolver* resolver_ = nullptr;  // changed under the connection's lock
    std::atomic<bool> resolverMade_{false};
};

}  // namespace platform
