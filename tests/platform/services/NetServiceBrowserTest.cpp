/*
 * Checks how a service browser starts, reports and ends a search, using a fake back end that
 * announces, withdraws or fails on demand. Reports pass through the main run loop, so a test
 * triggers them, runs the loop and then compares the text lines its recording delegate has
 * gathered. The fake also counts the starts and stops of the back end's search, which shows
 * whether a refused or ended search touched it.
 */
#include "platform/services/NetServiceBrowser.h"

#include "platform/services/MainLoopFixture.h"
#include "platform/services/NetService.h"
#include "platform/services/PlatformHooks.h"
#include "support/FakeNetService.h"
#include "support/FakeNetServiceBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::NetService;
using platform::NetServiceBrowser;
using quilltest::FakeNetService;
using quilltest::FakeNetServiceBrowser;

// Turns each report into one line of text, so a test can compare content and order in a single
// check. The list has no lock: it relies on reports arriving on the thread that runs the loop,
// which is also the test's thread.
class RecordingBrowserDelegate : public platform::NetServiceBrowserDelegate {
public:
    std::vector<std::string> events;
    bool allOnMainThread = true;

    void netServiceBrowserDidFindServiceMoreComing(const std::shared_ptr<NetServiceBrowser>&,
                                                   const std::shared_ptr<NetService>& service, bool more) override {
        // The suffix shows the flag: service "a" gives "found a more" when others are to follow
        // and "found a" when not.
        note("found " + service->name() + (more ? " more" : ""));
    }
    void netServiceBrowserDidRemoveServiceMoreComing(const std::shared_ptr<NetServiceBrowser>&,
                                                     const std::shared_ptr<NetService>& service, bool more) override {
        note("removed " + service->name() + (more ? " more" : ""));
    }
    void netServiceBrowserDidStopSearch(const std::shared_ptr<NetServiceBrowser>&) override { note("stopped"); }
    void netServiceBrowserDidNotSearch(const std::shared_ptr<NetServiceBrowser>&, int32_t errorCode) override {
        note("not-searched " + std::to_string(errorCode));
    }

private:
    void note(std::string event) {
        // Once false the flag stays false, so one report on a wrong thread is enough to fail the
        // check at the end.
        allOnMainThread = allOnMainThread && platform::RunLoop::isMainThread();
        events.push_back(std::move(event));
    }
};

class NetServiceBrowserTest : public quilltest::MainLoopFixture {
protected:
    void TearDown() override {
        // The hooks outlive a single test, so the maker is cleared even for tests that never
        // installed one; otherwise a later make() could still use a maker from an earlier test.
        platform::PlatformHooks::change(
            [&](platform::PlatformHooks& hooks) { hooks.netServiceBrowserMaker = nullptr; });
        MainLoopFixture::TearDown();
    }
    // Creates the fake directly rather than through make(), so these tests need no installed
    // maker. The search is already running when it returns.
    std::shared_ptr<FakeNetServiceBrowser> startFake() {
        auto browser = std::make_shared<FakeNetServiceBrowser>();
        browser->setDelegate(delegate);
        browser->searchForServicesOfTypeInDomain("_smb._tcp.", "local.");
        return browser;
    }
    std::shared_ptr<RecordingBrowserDelegate> delegate = std::make_shared<RecordingBrowserDelegate>();
};

TEST_F(NetServiceBrowserTest, WithoutABackEndEverySearchFails) {
    auto browser = NetServiceBrowser::make();
    browser->setDelegate(delegate);
    browser->searchForServicesOfTypeInDomain("_smb._tcp.", "local.");
    EXPECT_FALSE(browser->isSearching());
    loop().runUntilIdle();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"not-searched " + std::to_string(NetService::kNetServicesUnknownError)}));
}

TEST_F(NetServiceBrowserTest, TheInstalledMakerGivesTheBackEndsBrowser) {
    std::vector<std::shared_ptr<FakeNetServiceBrowser>> made;
    FakeNetServiceBrowser::install(made);
    auto browser = NetServiceBrowser::make();
    ASSERT_EQ(made.size(), 1u);
    // The very object the maker produced must come back, not a wrapper around it.
    EXPECT_EQ(browser, made[0]);
}

TEST_F(NetServiceBrowserTest, ReportsFromAnotherThreadArriveInOrderOnTheMainThread) {
    auto browser = startFake();
    EXPECT_EQ(browser->searchedType, "_smb._tcp.");
    EXPECT_EQ(browser->searchedDomain, "local.");
    std::thread backEnd([&] {
        browser->announce(std::make_shared<FakeNetService>("a"), true);
        browser->announce(std::make_shared<FakeNetService>("b"));
        // This is a different object from the "a" announced above; the recorded line depends only
        // on its name.
        browser->withdraw(std::make_shared<FakeNetService>("a"));
    });
    // All three reports are made before the loop runs, so they have to wait in its queue and keep
    // their order there.
    backEnd.join();
    ASSERT_TRUE(loop().runUntil([&] { return delegate->events.size() == 3; }, 30));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"found a more", "found b", "removed a"}));
    EXPECT_TRUE(delegate->allOnMainThread);
}

TEST_F(NetServiceBrowserTest, NothingArrivesAfterStop) {
    auto browser = startFake();
    // Queued by the back end before the stop, delivered after it.
    browser->announce(std::make_shared<FakeNetService>("late"));
    browser->stop();
    // The search is already over, so this failure must add no "not-searched" line and no second
    // stop of the back end.
    browser->fail(-72000);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"stopped"}));
    EXPECT_EQ(browser->searchStops, 1);
    EXPECT_FALSE(browser->isSearching());
}

TEST_F(NetServiceBrowserTest, BackEndFailureEndsTheSearch) {
    auto browser = startFake();
    browser->fail(-72004);
    // The failure ended the search, so this service must not be reported, even though the loop has
    // not run in between.
    browser->announce(std::make_shared<FakeNetService>("after"));
    loop().runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"not-searched -72004"}));
    EXPECT_FALSE(browser->isSearching());
    // A failure reported by the back end also stops the back end's search, exactly once.
    EXPECT_EQ(browser->searchStops, 1);
}

TEST_F(NetServiceBrowserTest, SearchesThatCannotRunAreRefused) {
    auto browser = startFake();
    // Asking again while searching is refused with an error, but the first search goes on: one
    // start is counted and isSearching() stays true.
    browser->searchForServicesOfTypeInDomain("_smb._tcp.", "local.");
    loop().runUntilIdle();
    EXPECT_TRUE(browser->isSearching());
    EXPECT_EQ(browser->searchStarts, 1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{
                                    "not-searched " + std::to_string(NetService::kNetServicesActivityInProgress)}));

    auto offline = std::make_shared<FakeNetServiceBrowser>();
    offline->available = false;
    offline->setDelegate(delegate);
    offline->searchForServicesOfTypeInDomain("_smb._tcp.", "local.");
    loop().runUntilIdle();
    EXPECT_FALSE(offline->isSearching());
    // The delegate is shared with the first browser and already holds its refusal, so only the
    // last line belongs to this one.
    EXPECT_EQ(delegate->events.back(), "not-searched " + std::to_string(NetService::kNetServicesUnknownError));
}

}  // namespace
