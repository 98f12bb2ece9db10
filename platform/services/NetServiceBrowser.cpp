/*
 * Runs one search at a time and passes the back end's finds, removals and failures to the delegate
 * through the main run loop. Back-end reports go through postIfCurrent, which ties each to the
 * generation it was made in; starting and ending a search both change that number. The answers to
 * a refused start and to stop() are posted without this check, since no search of their own is
 * running by then.
 */
#include "platform/services/NetServiceBrowser.h"

#include "platform/services/NetService.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/RunLoop.h"


namespace platform {

std::shared_ptr<NetServiceBrowser> NetServiceBrowser::make() {
    if (const auto hooks = PlatformHooks::installed(); hooks->netServiceBrowserMaker) {
        // A maker that returns null is treated like a missing one: the plain browser below refuses
        // each search, because its startSearching returns false.
        if (auto browser = hooks->netServiceBrowserMaker()) return browser;
    }
    return std::make_shared<NetServiceBrowser>();
}

void NetServiceBrowser::postDidNotSearch(int32_t errorCode) {
    std::weak_ptr<NetServiceBrowser> weakSelf = weak_from_this();
    RunLoop::main().post([weakSelf, errorCode] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->netServiceBrowserDidNotSearch(self, errorCode);
    });
}

void NetServiceBrowser::searchForServicesOfTypeInDomain(const std::string& type, const std::string& domain) {
    if (searching_) {
        postDidNotSearch(NetService::kNetServicesActivityInProgress);
        return;
    }
    searching_ = true;
    // Raised before the back end starts, so that what it reports from inside startSearching
    // belongs to this search.
    ++generation_;
    if (!startSearching(type, domain)) {
        searching_ = false;
        // Anything the back end reported before it refused to start is now out of date and will be
        // dropped, leaving the delegate with the failure alone.
        ++generation_;
        postDidNotSearch(NetService::kNetServicesUnknownError);
    }
}

void NetServiceBrowser::endSearch() {
    searching_ = false;
    ++generation_;
    stopSearching();
}

void NetServiceBrowser::stop() {
    if (!searching_) return;
    // Done at once, whereas the delegate is told later: finds already queued fail the check in
    // postIfCurrent and do not reach it.
    endSearch();
    std::weak_ptr<NetServiceBrowser> weakSelf = weak_from_this();
    RunLoop::main().post([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->netServiceBrowserDidStopSearch(self);
    });
}

void NetServiceBrowser::postIfCurrent(std::function<void(NetServiceBrowser&)> report) {
    std::weak_ptr<NetServiceBrowser> weakSelf = weak_from_this();
    const uint64_t generation = generation_.load();
    RunLoop::main().post([weakSelf, generation, report = std::move(report)] {
        auto self = weakSelf.lock();
        if (!self || !self->searching_ || self->generation_.load() != generation) return;
        report(*self);
    });
}

void NetServiceBrowser::foundService(std::shared_ptr<NetService> service, bool moreComing) {
    if (!service) return;
    postIfCurrent([service = std::move(service), moreComing](NetServiceBrowser& self) {
        if (auto delegate = self.delegate())
            delegate->netServiceBrowserDidFindServiceMoreComing(self.shared_from_this(), service, moreComing);
    });
}

void NetServiceBrowser::removedService(std::shared_ptr<NetService> service, bool moreComing) {
    if (!service) return;
    postIfCurrent([service = std::move(service), moreComing](NetServiceBrowser& self) {
        if (auto delegate = self.delegate())
            delegate->netServiceBrowserDidRemoveServiceMoreComing(self.shared_from_this(), service, moreComing);
    });
}

void NetServiceBrowser::searchFailed(int32_t errorCode) {
    postIfCurrent([errorCode](NetServiceBrowser& self) {
        // The search is over before the delegate hears of the failure, so it may search again from
        // the callback. Reports queued behind this one are dropped, and a later stop() does
        // nothing, so no stop report follows a failure.
        self.endSearch();
        if (auto delegate = self.delegate())
            delegate->netServiceBrowserDidNotSearch(self.shared_from_this(), errorCode);
    });
}

}  // namespace platform
