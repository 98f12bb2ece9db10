// The configure switch against a loopback service: what each reply leaves
// in the keychain value store, and when nothing is asked.
#include "promotion/CMusicSharingManager.h"

#include <gtest/gtest.h>

#include "FakeHttpService.h"
#include "core/CSecureValueStore.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "shell/ShellTestSupport.h"

using platform::RunLoop;
using quilltest::FakeHttpService;

namespace {

class CMusicSharingManagerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        platform::HttpClient::Settings http;
        http.caFile = service.caFile();
        platform::HttpClient::setSettings(http);
        CAppConfiguration configuration;
        configuration.optionsHost = "127.0.0.1:" + std::to_string(service.port());
        launch(configuration);
        // The replies come from a real server: the three seconds run on the
        // real clock here, and on the driven one in the time-out test.
        RunLoop::main().useRealClock();
    }
    void TearDown() override {
        service.releaseStalls();
        ShellTest::TearDown();
        platform::HttpClient::setSettings({});
    }
    void answer(const std::string& body) {
        service.route(CMusicSharingManager::kRequestPath,
                      [body](const FakeHttpService::Request&) { return FakeHttpService::jsonResponse(body); });
    }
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
    void waitForTheEnd(const std::shared_ptr<CMusicSharingManager>& manager) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !manager->isLoading(); }, 20));
    }

    FakeHttpService service;
};

TEST_F(CMusicSharingManagerTest, EachReplyLeavesTheSwitchAsTheValueSays) {
    struct Case {
        const char* name;
        std::string body;
        bool onBefore;
        std::optional<std::string> after;
    };
    const std::optional<std::string> on = "YES";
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
        manager->startLoad();
        waitForTheEnd(manager);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(manager->allowSharing(), c.after.has_value());
    }
    const auto requests = service.requestsTo(CMusicSharingManager::kRequestPath);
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
    EXPECT_EQ(service.requestsTo(CMusicSharingManager::kRequestPath).size(), 1u);
}

TEST_F(CMusicSharingManagerTest, AStalledRequestEndsAfterThreeSecondsAndItsLateReplyChangesNothing) {
    answer(R"({"Quillmere_param_tag1":1})");
    FakeHttpService::Cue stall;
    stall.stall = true;
    service.cueNext(CMusicSharingManager::kRequestPath, stall);
    RunLoop::main().useDrivenClock();
    auto manager = CMusicSharingManager::sharedManager();
    manager->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return service.stalledCount() == 1; }, 2));
    RunLoop::main().advanceBy(2.9);
    EXPECT_TRUE(manager->isLoading());
    RunLoop::main().advanceBy(0.2);
    EXPECT_FALSE(manager->isLoading());
    service.releaseStalls();
    RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 2);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
