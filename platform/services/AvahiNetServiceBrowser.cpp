/*
 * Turns the daemon's browse events into found and removed reports for one type and domain. The
 * first search opens the connection and later ones reuse it; events arrive on the connection's
 * thread and are counted per service, so repeated announcements become one report. Stopping frees
 * the browser and the counts but keeps the connection.
 */
#include "platform/services/AvahiNetServiceBrowser.h"

#include "platform/services/AvahiConnection.h"
#include "platform/services/AvahiNetService.h"

#include <avahi-client/lookup.h>

namespace platform {

std::shared_ptr<NetServiceBrowser> AvahiNetServiceBrowser::make() { return std::make_shared<AvahiNetServiceBrowser>(); }

AvahiNetServiceBrowser::~AvahiNetServiceBrowser() {
    if (!connection_) return;
    AvahiConnection::Lock lock(*connection_);
    freeBrowser();
}

void AvahiNetServiceBrowser::freeBrowser() {
    // The caller holds the connection's lock, since the callback uses the same browser and counts.
    // Clearing the counts lets the next search report a service that this one had already
    // announced.
    if (browser_) avahi_service_browser_free(browser_);
    browser_ = nullptr;
    announced_.clear();
}

bool AvahiNetServiceBrowser::startSearching(const std::string& type, const std::string& domain) {
    if (!connection_) connection_ = AvahiConnection::open();
    if (!connection_) return false;
    AvahiConnection::Lock lock(*connection_);
    freeBrowser();
    browser_ = avahi_service_browser_new(
        connection_->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiConnection::lookupName(type).c_str(),
        AvahiConnection::lookupName(domain).c_str(), AvahiLookupFlags(0),
        [](AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* name,
           const char* serviceType, const char* serviceDomain, AvahiLookupResultFlags, void* user) {
            // On the connection's thread, its lock held.
            auto* self = static_cast<AvahiNetServiceBrowser*>(user);
            if (event == AVAHI_BROWSER_FAILURE) {
                self->searchFailed(NetService::kNetServicesUnknownError);
                return;
            }
            if ((event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) || !name || !serviceType ||
                !serviceDomain)
                return;
            auto key = std::make_tuple(std::string(name), AvahiConnection::reportedName(serviceType),
                                       AvahiConnection::reportedName(serviceDomain));
            // A removal therefore carries a new object, which matches the one reported as found
            // only by name, type and domain.
            auto service = std::make_shared<AvahiNetService>(self->connection_, std::get<2>(key), std::get<1>(key),
                                                             std::get<0>(key));
            if (event == AVAHI_BROWSER_NEW) {
                if (self->announced_[key]++ == 0) self->foundService(std::move(service), false);
                return;
            }
            auto announced = self->announced_.find(key);
            // With a service seen on two interfaces, the count goes to 1 (reported) and 2; the
            // first removal leaves 1 and ends here, the second reaches 0 and is reported. A
            // removal of an uncounted service is ignored.
            if (announced == self->announced_.end() || --announced->second > 0) return;
            self->announced_.erase(announced);
            self->removedService(std::move(service), false);
        },
        this);
    return browser_ != nullptr;
}

void AvahiNetServiceBrowser::stopSearching() {
    if (!connection_) return;
    AvahiConnection::Lock lock(*connection_);
    freeBrowser();
}

}  // namespace platform
