/*
 * Checks how a service is resolved to addresses, and how that ends by answer, time-out, failure or
 * stop. The fake service plays the back end, while its reports go through the main run loop to a
 * delegate that records them as text. The fixture puts the loop on a driven clock, so a time-out
 * of 300 is reached by advancing the clock and not by waiting. Start and stop counts on the fake
 * show when the back end was really asked.
 */
#include "platform/services/NetService.h"

#include "platform/services/MainLoopFixture.h"
#include "support/FakeNetService.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::NetService;
using quilltest::FakeNetService;

// Writes down every report, with whether it came on the main thread.
class RecordingServiceDelegate : public platform::NetServiceDelegate {
public:
    std::vector<std::string> events;
    bool allOnMainThread = true;

    void netServiceDidResolveAddress(const std::shared_ptr<NetService>& service) override {
        // Records the number of addresses the service holds at the time of the report, so they
        // must be stored before the delegate is called.
        note("resolved " + service->name() + " " + std::to_string(service->addresses().size()));
    }
    void netServiceDidNotResolve(const std::shared_ptr<NetService>& service, int32_t errorCode) override {
        note("not-resolved " + service->name() + " " + std::to_string(errorCode));
    }
    void netServiceDidStop(const std::shared_ptr<NetService>& service) override { note("stopped " + service->name()); }

private:
    void note(std::string event) {
        allOnMainThread = allOnMainThread && platform::RunLoop::isMainThread();
        events.push_back(std::move(event));
    }
};

class NetServiceTest : public quilltest::MainLoopFixture {
protected:
    void SetUp() override {
        MainLoopFixture::SetUp();
        // The clock is switched after the base set-up has bound this thread as the main one, and
        // before any resolution sets its time-out.
        loop().useDrivenClock();
        service->setDelegate(delegate);
    }
    std::shared_ptr<FakeNetService> service = std::make_shared<FakeNetService>("nas");
    std::shared_ptr<RecordingServiceDelegate> delegate = std::make_shared<RecordingServiceDelegate>();
};

TEST_F(NetServiceTest, ResolutionFromAnotherThreadReachesTheDelegateOnTheMainThread) {
    service->resolveWithTimeout(300);
    EXPECT_EQ(service->resolveStarts, 1);
    std::thread backEnd([this] { service->resolve({FakeNetService::ipv4("192.168.1.40"), FakeNetService::ipv6("fe80::1")}); });
    // The back end is finished before the loop runs, so the delegate can only be reached through
    // the loop on this thread.
    backEnd.join();
    ASSERT_TRUE(loop().runUntil([&] { return !delegate->events.empty(); }, 30));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"resolved nas 2"}));
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_FALSE(service->isResolving());
    EXPECT_EQ(service->addresses()[0], FakeNetService::ipv4("192.168.1.40"));
}

TEST_F(NetServiceTest, TimeOutIsReportedOnceOnTheDrivenClockAndALateAnswerIsDropped) {
    service->resolveWithTimeout(300);
    // At 299.5 the limit of 300 is not yet reached; one more step brings the clock to 300.5 and
    // the time-out fires.
    loop().advanceBy(299.5);
    EXPECT_TRUE(delegate->events.empty());
    loop().advanceBy(1);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"not-resolved nas " + std::to_string(NetService::kNetServicesTimeoutError)}));
    EXPECT_EQ(service->resolveStops, 1);

    // The resolution is over, so this answer must neither add a report nor leave addresses on the
    // service.
    service->resolve({FakeNetService::ipv4("192.168.1.40")});
    loop().advanceBy(600);
    EXPECT_EQ(delegate->events.size(), 1u);
    EXPECT_TRUE(service->addresses().empty());
}

TEST_F(NetServiceTest, StopEndsTheResolutionAndItsTimeOut) {
    service->resolveWithTimeout(300);
    // An answer already on its way when the resolution is stopped.
    service->resolve({FakeNetService::ipv4("192.168.1.40")});
    service->stop();
    // Goes well past 300, so a time-out left behind by the stopped resolution would show up as a
    // second event.
    loop().advanceBy(600);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"stopped nas"}));
    EXPECT_EQ(service->resolveStops, 1);
    EXPECT_TRUE(service->addresses().empty());

    // A stopped service can be resolved again.
    service->resolveWithTimeout(300);
    service->failResolve(-72002);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->events.back(), "not-resolved nas -72002");
}

TEST_F(NetServiceTest, SecondResolveWhileResolvingIsRefusedAndTheFirstGoesOn) {
    service->resolveWithTimeout(300);
    // The second call fails at once with an error of its own and must not restart or cancel the
    // first, whose answer still arrives below.
    service->resolveWithTimeout(300);
    loop().runUntilIdle();
    EXPECT_EQ(service->resolveStarts, 1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{
                                    "not-resolved nas " + std::to_string(NetService::kNetServicesActivityInProgress)}));
    service->resolve({FakeNetService::ipv4("10.0.0.5")});
    loop().runUntilIdle();
    EXPECT_EQ(delegate->events.back(), "resolved nas 1");
}

// Two separate objects count as the same service when name, type and domain agree; a difference in
// one of them is enough to tell them apart.
TEST(NetServiceEquality, SameNameTypeAndDomainIsTheSameService) {
    FakeNetService a("nas"), b("nas"), otherName("nas2"), otherType("nas", "_afpovertcp._tcp."),
        otherDomain("nas", "_smb._tcp.", "example.");
    EXPECT_TRUE(a.isEqualTo(b));
    EXPECT_FALSE(a.isEqualTo(otherName));
    EXPECT_FALSE(a.isEqualTo(otherType));
    EXPECT_FALSE(a.isEqualTo(otherDomain));
}

}  // namespace
