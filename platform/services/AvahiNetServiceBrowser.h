#pragma once
#include "platform/services/NetServiceBrowser.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

struct AvahiServiceBrowser;

namespace platform {

class AvahiConnection;

// The discovery back end on the system's Avahi daemon: each search holds its
// own connection to the daemon, which is reached over the D-Bus system bus
// (the bus named by DBUS_SYSTEM_BUS_ADDRESS when set). Without a daemon the
// search does not start.
class AvahiNetServiceBrowser : public NetServiceBrowser {
public:
    // A browser of this back end: the maker the owner installs
    // (PlatformHooks::netServiceBrowserMaker).
    static std::shared_ptr<NetServiceBrowser> make();

    ~AvahiNetServiceBrowser() override;

protected:
    bool startSearching(const std::string& type, const std::string& domain) override;
    void stopSearching() override;

private:
    void freeBrowser();
    std::shared_ptr<AvahiConnection> connection_;
    AvahiServiceBrowser* browser_ = nullptr;  // changed under the connection's lock
    // How often each service (name, type, domain) is announced at the moment:
    // the daemon announces it once per interface and protocol, the delegate
    // hears of it once. Only on the connection's thread.
    std::map<std::tuple<std::string, std::string, std::string>, int> announced_;
};

}  // namespace platform
