#pragma once
#include "ServerProcess.h"

#include <optional>
#include <string>

namespace quilltest {

// A private local network for service discovery tests, built as root: a
// network namespace joined to the test's own by a veth pair, a D-Bus system
// bus of its own (dbus-daemon with its own configuration) and an Avahi
// daemon inside the namespace on that bus. The test process is pointed at
// the bus (DBUS_SYSTEM_BUS_ADDRESS) while the network lives, so the
// discovery back end reaches this daemon and no other. Services are
// published with avahi-publish.
//
// Everything is removed by stop() and by the destructor, also when a test
// fails half-way; namespaces left by a test process that was killed are
// removed by the next start.
class AvahiNetwork {
public:
    AvahiNetwork();
    ~AvahiNetwork();
    AvahiNetwork(const AvahiNetwork&) = delete;
    AvahiNetwork& operator=(const AvahiNetwork&) = delete;

    // Why the network cannot be built here (a missing program, not root).
    std::optional<std::string> missingPrerequisite() const;
    bool start();
    void stop();
    // Ends the daemon only: the bus stays, with nobody to answer discovery.
    void stopDaemon();
    const std::string& error() const { return error_; }

    // The interface on the test's side and its IPv4 address; the daemon's
    // side has the same /24 network, host 2.
    const std::string& hostInterface() const { return hostInterface_; }
    const std::string& hostAddress() const { return hostAddress_; }
    const std::string& daemonAddress() const { return daemonAddress_; }

    // Publishes a service until withdraw(); false with error() when the
    // daemon did not establish it.
    bool publish(const std::string& name, const std::string& type, int port);
    void withdraw();

private:
    bool run(const std::vector<std::string>& argv);
    static void removeStaleNamespaces();

    std::string folder_;
    std::string namespace_;
    std::string hostInterface_;
    std::string hostAddress_;
    std::string daemonAddress_;
    std::string busAddress_;
    std::optional<std::string> savedBusAddress_;
    bool namespaceMade_ = false;
    ServerProcess bus_;
    ServerProcess daemon_;
    ServerProcess publisher_;
    std::string error_;
};

}  // namespace quilltest

// Builds the network in a test body or SetUp: skipped when run by hand
// without the setup, a failure under CI or when it cannot be built.
#define QUILL_START_AVAHI(network)                                                        \
    do {                                                                                  \
        if (auto quillMissing_ = (network).missingPrerequisite();                         \
            quillMissing_ && !::quilltest::underCI())                                     \
            GTEST_SKIP() << *quillMissing_;                                               \
        ASSERT_TRUE((network).start()) << (network).error();                              \
    } while (0)
