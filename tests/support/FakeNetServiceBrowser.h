#pragma once
#include "platform/services/NetServiceBrowser.h"
#include "platform/services/PlatformHooks.h"

#include <memory>
#include <string>
#include <vector>

namespace quilltest {

// A discovery back end that a test drives: services appear, go and the search
// fails only when the test says so.
class FakeNetServiceBrowser : public platform::NetServiceBrowser {
public:
    // Whether a search can start (a back end without a network says no).
    bool available = true;
    std::string searchedType;
    std::string searchedDomain;
    int searchStarts = 0;
    int searchStops = 0;

    // The back end's reports; any thread.
    void announce(std::shared_ptr<platform::NetService> service, bool moreComing = false) {
        foundService(std::move(service), moreComing);
    }
    void withdraw(std::shared_ptr<platform::NetService> service, bool moreComing = false) {
        removedService(std::move(service), moreComing);
    }
    void fail(int32_t errorCode) { searchFailed(errorCode); }

    // Installs a maker that hands out fake browsers and keeps them in `made`.
    static void install(std::vector<std::shared_ptr<FakeNetServiceBrowser>>& made) {
        platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
            hooks.netServiceBrowserMaker = [&made] {
                auto browser = std::make_shared<FakeNetServiceBrowser>();
                made.push_back(browser);
                return browser;
            };
        });
    }

protected:
    bool startSearching(const std::string& type, const std::string& domain) override {
        ++searchStarts;
        searchedType = type;
        searchedDomain = domain;
        return available;
    }
    void stopSearching() override { ++searchStops; }
};

}  // namespace quilltest
