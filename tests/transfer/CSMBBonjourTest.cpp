/*
 * The tests drive the SMB service search by hand, with fake browsers and services, a made-up
 * interface list and a clock that moves only when told to. A test starts the search, announces
 * services and lets them resolve, fail or go away, then compares the delegate's events as text and
 * in order. Found services stay in services() until they are reported or drop out. The "finished"
 * event depends on both halves: the search must have ended and no service may be pending. Fake
 * calls are delivered through the loop, so the loop has to run before the events are checked.
 */
#include "platform/services/PlatformHooks.h"
#include "transfer/CSMBBonjour.h"

#include "RecordingBonjourDelegate.h"

#include "platform/services/MainLoopFixture.h"
#include "platform/services/NetworkInterfaces.h"
#include "support/FakeNetService.h"
#include "support/FakeNetServiceBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::NetworkInterface;
using platform::NetworkInterfaces;
using quilltest::FakeNetService;
using quilltest::FakeNetServiceBrowser;
using Events = std::vector<std::string>;

using quilltest::RecordingBonjourDelegate;

// The parsed addresses are dereferenced unchecked, so only well-formed dotted addresses may be
// passed.
NetworkInterface v4(const char* name, const char* address, const char* netmask, bool loopback = false) {
    return NetworkInterface{name, loopback, true, *NetworkInterfaces::parseIPv4(address),
                            *NetworkInterfaces::parseIPv4(netmask)};
}

// A device on Wi-Fi at 192.168.1.23/24, with loopback and a cellular link,
// and a discovery back end the test drives.
class CSMBBonjourTest : public quilltest::MainLoopFixture {
public:
    // The delegate is set and the fake back end installed before any test calls startBonjour, so
    // no event or browser is missed.
    void SetUp() override {
        MainLoopFixture::SetUp();
        loop().useDrivenClock();
        setInterfaces(std::vector<NetworkInterface>{v4("lo", "127.0.0.1", "255.0.0.0", true), v4("rmnet0", "10.64.1.9", "255.255.255.252"),
                       v4("wlan0", "192.168.1.23", "255.255.255.0")});
        FakeNetServiceBrowser::install(browsers);
        bonjour->setDelgate(delegate);
    }
    // No value stands for a system that cannot give the list at all, as opposed to an empty list.
    // The hook keeps its own copy, so each call replaces the whole set of interfaces.
    void setInterfaces(std::optional<std::vector<NetworkInterface>> list) {
        platform::PlatformHooks::change(
            [&](platform::PlatformHooks& hooks) { hooks.networkInterfaces = [list] { return list; }; });
    }
    // Valid only after startBonjour, since the browser is made there; at() throws before that. It
    // stays the first browser even when a later start makes another.
    FakeNetServiceBrowser& browser() { return *browsers.at(0); }
    // Runs the loop until idle, so the service has been taken up by the time it is returned.
    std::shared_ptr<FakeNetService> announce(const std::string& name) {
        auto service = std::make_shared<FakeNetService>(name);
        browser().announce(service);
        loop().runUntilIdle();
        return service;
    }
    void resolve(const std::shared_ptr<FakeNetService>& service, std::vector<std::vector<uint8_t>> addresses) {
        service->resolve(std::move(addresses));
        loop().runUntilIdle();
    }
    // Ends the search with an error. Services found earlier may still be pending, which several
    // tests build on.
    void failSearch() {
        browser().fail(-72000);
        loop().runUntilIdle();
    }

    std::vector<std::shared_ptr<FakeNetServiceBrowser>> browsers;
    std::shared_ptr<CSMBBonjour> bonjour = std::make_shared<CSMBBonjour>();
    std::shared_ptr<RecordingBonjourDelegate> delegate = std::make_shared<RecordingBonjourDelegate>();
};

// Neither loopback nor the cellular link may stand in for Wi-Fi: without wlan0 the answer is no
// address, the same as when the list cannot be read.
TEST_F(CSMBBonjourTest, LocalWiFiAddressComesFromTheWiFiInterface) {
    EXPECT_EQ(CSMBBonjour::localWiFiIPAddress(), "192.168.1.23");
    setInterfaces(std::vector<NetworkInterface>{v4("lo", "127.0.0.1", "255.0.0.0", true),
                                                v4("rmnet0", "10.64.1.9", "255.255.255.252")});
    EXPECT_EQ(CSMBBonjour::localWiFiIPAddress(), std::nullopt);
    setInterfaces(std::nullopt);
    EXPECT_EQ(CSMBBonjour::localWiFiIPAddress(), std::nullopt);
}

TEST_F(CSMBBonjourTest, OnlyServicesOnTheWiFiNetworkAreReported) {
    bonjour->startBonjour();
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(browser().searchedType, "_smb._tcp.");
    EXPECT_EQ(browser().searchedDomain, "local.");

    auto nas = announce("nas");
    auto far = announce("far");
    auto lookalike = announce("lookalike");
    auto v6only = announce("v6only");
    auto truncated = announce("truncated");
    // Resolution starts as soon as a service is found, without a call from the test.
    EXPECT_EQ(nas->resolveStarts, 1);
    EXPECT_EQ(bonjour->services().size(), 5u);

    resolve(nas, {FakeNetService::ipv6("fe80::1"), FakeNetService::ipv4("192.168.1.40")});
    resolve(far, {FakeNetService::ipv4("10.0.0.5")});
    // Begins with the text "192.168.1" but lies on another /24 network.
    resolve(lookalike, {FakeNetService::ipv4("192.168.10.7")});
    resolve(v6only, {FakeNetService::ipv6("fe80::2"), FakeNetService::ipv6("2001:db8::5")});
    // Records too short for the address their family names are passed over.
    auto cut = FakeNetService::ipv4("192.168.1.50");
    cut.resize(cut.size() - 10);
    resolve(truncated, {cut, {}});

    EXPECT_EQ(delegate->events, (Events{"host nas 192.168.1.40 WORKGROUP"}));
    std::vector<std::string> pending;
    for (const auto& s : bonjour->services()) pending.push_back(s->name());
    // Only the reported service has left the list. The others stay pending in the order they were
    // found, although they have answered, because no address of theirs matched.
    EXPECT_EQ(pending, (std::vector<std::string>{"far", "lookalike", "v6only", "truncated"}));
}

TEST_F(CSMBBonjourTest, WithoutWiFiNothingIsReported) {
    setInterfaces(std::vector<NetworkInterface>{v4("rmnet0", "10.64.1.9", "255.255.255.252")});
    bonjour->startBonjour();
    auto nas = announce("nas");
    resolve(nas, {FakeNetService::ipv4("192.168.1.40"), FakeNetService::ipv4("10.64.1.10")});
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(bonjour->services().size(), 1u);
}

TEST_F(CSMBBonjourTest, ReportsComeInOrderAndFinishedOnceWhenTheLastPendingServiceIsReported) {
    bonjour->startBonjour();
    auto first = announce("first");
    auto second = announce("second");
    resolve(first, {FakeNetService::ipv4("192.168.1.40")});
    // The search ends while "second" is still unresolved, so "finished" has to wait for it.
    failSearch();
    EXPECT_EQ(bonjour->serviceMacBrowser(), nullptr);
    // Two matching addresses: the service is reported for each, finished once.
    resolve(second, {FakeNetService::ipv4("192.168.1.41"), FakeNetService::ipv4("192.168.1.42")});
    EXPECT_EQ(delegate->events, (Events{"host first 192.168.1.40 WORKGROUP", "host second 192.168.1.41 WORKGROUP",
                                        "host second 192.168.1.42 WORKGROUP", "finished"}));
    EXPECT_TRUE(bonjour->services().empty());
    // The resolution is stopped once for the service, not once for each matching address.
    EXPECT_EQ(second->resolveStops, 1);
}

TEST_F(CSMBBonjourTest, TheSearchEndingWithNothingPendingFinishesOnce) {
    struct Case {
        const char* name;
        bool backEnd;    // a discovery back end is installed
        bool available;  // and it can search
        // Lambdas without captures convert to this pointer, so the fixture comes in as an
        // argument. They reach its members through the base type, which needs those members to be
        // public. Null means that startBonjour alone must end the search.
        void (*end)(CSMBBonjourTest&);
    } cases[] = {
        {"search failed", true, true, [](CSMBBonjourTest& t) { t.failSearch(); }},
        {"search stopped", true, true, [](CSMBBonjourTest& t) { t.bonjour->serviceMacBrowser()->stop(); }},
        {"back end cannot search", true, false, nullptr},
        {"no back end", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browsers.clear();
        delegate->events.clear();
        // Each case needs a new object, and an emptied browser list so that front() is the browser
        // of this case.
        bonjour = std::make_shared<CSMBBonjour>();
        bonjour->setDelgate(delegate);
        if (c.backEnd) {
            platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
                // The back end's ability is copied into the closure, which therefore does not
                // depend on the loop variable.
                hooks.netServiceBrowserMaker = [this, available = c.available] {
                    auto made = std::make_shared<FakeNetServiceBrowser>();
                    made->available = available;
                    browsers.push_back(made);
                    return made;
                };
            });
        } else {
            platform::PlatformHooks::change(
                [&](platform::PlatformHooks& hooks) { hooks.netServiceBrowserMaker = nullptr; });
        }
        bonjour->startBonjour();
        loop().runUntilIdle();
        if (c.end) c.end(*this);
        loop().runUntilIdle();
        // Once, also when the ended search reports again.
        auto ended = browsers.empty() ? nullptr : browsers.front();
        // Calls the callback directly with the browser that already ended. Without a back end no
        // browser was made and there is nothing to repeat.
        if (ended) bonjour->netServiceBrowserDidNotSearch(ended, -72000);
        EXPECT_EQ(delegate->events, (Events{"finished"}));
        EXPECT_EQ(bonjour->serviceMacBrowser(), nullptr);
    }
}

// A picker waits for finished: it must come when the last pending service
// drops out after the search ended, whichever way it drops out.
TEST_F(CSMBBonjourTest, LastPendingServiceDroppingOutAfterTheSearchEndedFinishes) {
    // The three services drop out in three ways: one fails to resolve, one is withdrawn and one
    // never answers. Only the last to go may bring "finished".
    bonjour->startBonjour();
    auto slow = announce("slow");
    auto failing = announce("failing");
    auto leaving = announce("leaving");
    // Kept so that the removal below can name the browser whose search has already ended.
    auto oldBrowser = browsers.at(0);
    failSearch();
    EXPECT_TRUE(delegate->events.empty());

    failing->failResolve();
    loop().runUntilIdle();
    // Another object for the same service, as a back end may hand over.
    bonjour->netServiceBrowserDidRemoveServiceMoreComing(oldBrowser, std::make_shared<FakeNetService>("leaving"), false);
    // The removal came with a different object, so the pending service must have been matched by
    // what it names and not by its pointer.
    EXPECT_EQ(leaving->resolveStops, 1);
    // The failed resolution leaves no event; only the withdrawal is told to the delegate. "slow"
    // is still pending, so there is no "finished" yet.
    EXPECT_EQ(delegate->events, (Events{"removed leaving"}));

    // No answer within 300 seconds of the driven clock.
    loop().advanceBy(299);
    EXPECT_EQ(delegate->events, (Events{"removed leaving"}));
    // Makes 301 seconds in all, just past the limit of 300.
    loop().advanceBy(2);
    EXPECT_EQ(delegate->events, (Events{"removed leaving", "finished"}));
    EXPECT_TRUE(bonjour->services().empty());

    // A late answer of a dropped service is not reported.
    slow->resolve({FakeNetService::ipv4("192.168.1.40")});
    loop().advanceBy(600);
    EXPECT_EQ(delegate->events, (Events{"removed leaving", "finished"}));
}

TEST_F(CSMBBonjourTest, ServiceRemovedBeforeItResolvesIsNeverReported) {
    bonjour->startBonjour();
    auto nas = announce("nas");
    auto other = announce("other");
    // The back end answers just after it announced the removal.
    browser().withdraw(nas);
    // Sent before the loop runs again, so the answer arrives close behind the removal. The address
    // would match the Wi-Fi network, so only the removal can keep it from being reported.
    nas->resolve({FakeNetService::ipv4("192.168.1.40")});
    loop().runUntilIdle();
    EXPECT_EQ(delegate->events, (Events{"removed nas"}));
    EXPECT_EQ(nas->resolveStops, 1);
    ASSERT_EQ(bonjour->services().size(), 1u);
    EXPECT_EQ(bonjour->services()[0], other);
    // The search still runs: no finished.
    resolve(other, {FakeNetService::ipv4("192.168.1.41")});
    // Nothing is pending any more, but that alone does not give "finished" while the search goes
    // on.
    EXPECT_EQ(delegate->events, (Events{"removed nas", "host other 192.168.1.41 WORKGROUP"}));
}

TEST_F(CSMBBonjourTest, StopAllEndsEveryResolutionAndTheObjectsUse) {
    bonjour->startBonjour();
    auto nas = announce("nas");
    // Stopping is silent: neither a "removed" nor a "finished" follows, not even when the service
    // answers late or 600 seconds pass.
    bonjour->stopAllBonjour();
    EXPECT_EQ(browser().searchStops, 1);
    EXPECT_EQ(nas->resolveStops, 1);
    EXPECT_EQ(bonjour->serviceMacBrowser(), nullptr);
    nas->resolve({FakeNetService::ipv4("192.168.1.40")});
    loop().advanceBy(600);
    EXPECT_TRUE(delegate->events.empty());

    // A later start searches, but holds no service it finds.
    bonjour->startBonjour();
    ASSERT_EQ(browsers.size(), 2u);
    auto again = std::make_shared<FakeNetService>("again");
    browsers[1]->announce(again);
    loop().runUntilIdle();
    // The new search does find the service, but the stopped object does not start to resolve it.
    EXPECT_EQ(again->resolveStarts, 0);
    EXPECT_TRUE(bonjour->services().empty());
    EXPECT_TRUE(delegate->events.empty());
}

}  // namespace
