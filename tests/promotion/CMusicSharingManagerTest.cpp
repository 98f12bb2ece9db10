// The configure switch against a loopback service: what each reply leaves
// in the keychain value store, and when nothing is asked.
#include "promotion/CMusicSharingManager.h"

#include <gtest/gtest.h>

#include "MakerServiceFixture.h"
#include "core/CSecureValueStore.h"

using platform::RunLoop;
using quilltest::FakeHttpService;

namespace {

class CMusicSharingManagerTest : public quilltest::MakerServiceFixture {
protected:
    // The service has to be up before the application is launched against it, so the base set-up
    // comes first.
    void SetUp() override {
        MakerServiceFixture::SetUp();
        launchAgainstService();
    }
    // Hides the two-argument answer of the base and fixes the path, so that a test only names the
    // body.
    void answer(const std::string& body) { MakerServiceFixture::answer(CMusicSharingManager::kRequestPath, body); }
    // On is the text YES under the key, and off is no entry at all. This is why the tests compare
    // stored() with nullopt for off.
    void setSwitch(bool on) {
        if (on) {
            CSecureValueStore::storeSecureValueForKey("YES", CMusicSharingManager::kSwitchKey);
        } else {
            CSecureValueStore::deleteSecureKey(CMusicSharingManager::kSwitchKey);
        }
    }
    static std::optional<std::string> stored() {
        return CSecureValueStore::getSecureValueForKey(CMusicSharingManager::kSwitchKey);
    }
    // A failed ASSERT here leaves only this helper, and the calling test goes on with its next
    // line.
    void waitForTheEnd(const std::shared_ptr<CMusicSharingManager>& manager) {
        ASSERT_TRUE(waitFor([&] { return !manager->isLoading(); }, 20));
    }
};

TEST_F(CMusicSharingManagerTest, EachReplyLeavesTheSwitchAsTheValueSays) {
    struct Case {
        const char* name;
        std::string body;
        bool onBefore;
        std::optional<std::string> after;
    };
    const std::optional<std::string> on = "YES";
    // The rows start from the state that would show a wrong write: 1 starts off, 0 starts on, and
    // the unusable replies start on. Only the low sixteen bits count: 65537 is 0x10001 and leaves
    // 1, and 65536 is 0x10000 and leaves 0.
    const Case cases[] = {
        {"1 turns it on", R"({"Quillmere_param_tag1":1})", false, on},
        {"0 turns it off", R"({"Quillmere_param_tag1":0})", true, std::nullopt},
        {"2 leaves it on", R"({"Quillmere_param_tag1":2})", true, on},
        {"2 leaves it off", R"({"Quillmere_param_tag1":2})", false, std::nullopt},
        {"65537 is 1 in sixteen bits", R"({"Quillmere_param_tag1":65537})", false, on},
        {"65536 is 0 in sixteen bits", R"({"Quillmere_param_tag1":65536})", true, std::nullopt},
        {"not JSON", "<html>", true, on},
        {"the value as text", R"({"Quillmere_param_tag1":"0"})", true, on},
        {"no value", "{}", true, on},
        {"an array", "[1]", true, on},
    };
    auto manager = CMusicSharingManager::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSwitch(c.onBefore);
        answer(c.body);
        // This calls startLoad and not start, because start asks nothing while the switch is on,
        // and most rows begin with it on.
        manager->startLoad();
        waitForTheEnd(manager);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(manager->allowSharing(), c.after.has_value());
    }
    const auto requests = service.requestsTo(CMusicSharingManager::kRequestPath);
    // One request for each row, also for those that began with the switch on.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("content-type"), "text/json");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(CMusicSharingManagerTest, ASwitchAlreadyOnIsNotFetchedAgain) {
    answer(R"({"Quillmere_param_tag1":0})");
    auto manager = CMusicSharingManager::sharedManager();
    setSwitch(true);
    manager->start();
    EXPECT_FALSE(manager->isLoading());
    setSwitch(false);
    manager->start();
    waitForTheEnd(manager);
    // The single request belongs to the second start. Had the first one asked too, there would be
    // two.
    EXPECT_EQ(service.requestsTo(CMusicSharingManager::kRequestPath).size(), 1u);
}

TEST_F(CMusicSharingManagerTest, AStalledRequestEndsAfterThreeSecondsAndItsLateReplyChangesNothing) {
    answer(R"({"Quillmere_param_tag1":1})");
    FakeHttpService::Cue stall;
    stall.stall = true;
    service.cueNext(CMusicSharingManager::kRequestPath, stall);
    auto manager = CMusicSharingManager::sharedManager();
    // Waiting for the stall may itself use up loop time, so the start is noted and the advance
    // covers only what is left up to 2.9 seconds. If the wait took 0.4, the clock moves by 2.5,
    // and the next 0.2 brings it to 3.1, past the limit.
    const double started = RunLoop::main().now();
    manager->start();
    ASSERT_TRUE(waitFor([&] { return service.stalledCount() == 1; }, 2));
    RunLoop::main().advanceBy(started + 2.9 - RunLoop::main().now());
    EXPECT_TRUE(manager->isLoading());
    RunLoop::main().advanceBy(0.2);
    EXPECT_FALSE(manager->isLoading());
    // The held reply says 1, so it would store YES if the manager still took it. The loop runs
    // until no call is left, so that the check comes after the reply had its chance.
    service.releaseStalls();
    waitFor([] { return platform::HttpCall::liveCount() == 0; }, 2);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
