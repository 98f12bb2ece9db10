/*
 * Sends real HTTPS requests to a local service and checks what InterfaceCaller passes to its
 * delegate, and then what the application delegate stores from the same kind of reply. In the
 * first fixture, ask sends one request and runs the loop until its single answer is in. The second
 * fixture connects the request hook of the application to InterfaceCaller, so a reply travels
 * through a forwarding delegate into the secure values and user defaults. Waits on the network use
 * the real clock, and only the timeout test drives the clock by hand.
 */
#include "promotion/InterfaceCaller.h"

#include <gtest/gtest.h>

#include "FakeHttpService.h"
#include "TestContainer.h"
#include "connectors/Http/CCloudApiResult.h"
#include "core/CSecureValueStore.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "shell/CAppDelegate.h"
#include "shell/ShellLayerHooks.h"

using quilltest::FakeHttpService;

namespace {

// Keeps every answer it gets.
struct Receiver : InterfaceCallerDelegate {
    // A failure is kept as an empty optional. An empty vector therefore means that no answer has
    // come, and one empty entry means that the request ended without usable data.
    std::vector<std::optional<nlohmann::json>> answers;
    void InterfaceCallerEndWithData(InterfaceCaller&, const std::optional<nlohmann::json>& data) override {
        answers.push_back(data);
    }
};

constexpr const char* kAppStartPath = "/app_services/quillmere/get_app_start.php";

// Arrays nested `depth` levels deep.
std::string nestedArrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

class InterfaceCallerTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        // Network traffic takes real time, so the waits below need a clock that moves by itself.
        platform::RunLoop::main().useRealClock();
        ASSERT_TRUE(service.start()) << service.error();
        platform::HttpClient::Settings http;
        // The client must know the authority that signed the certificate of the local service, or
        // the HTTPS connection would be refused.
        http.caFile = service.caFile();
        platform::HttpClient::setSettings(http);
    }
    void TearDown() override {
        // Stalled replies are released first, because their calls would otherwise stay alive and
        // the wait for zero would run to its limit. Deliveries still queued are then run while the
        // fixture exists, and a clock that a test drove by hand is set back to the real one.
        service.releaseStalls();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 20);
        platform::RunLoop::main().runUntilIdle();
        platform::RunLoop::main().useRealClock();
        TestContainer::TearDown();
    }
    // Answers the path with this status and body.
    void answer(int status, std::string body) {
        // Status and body are captured by value, as the route is used long after this call has
        // returned.
        service.route(kAppStartPath, [status, body](const FakeHttpService::Request&) {
            FakeHttpService::Response response;
            response.status = status;
            response.body = body;
            return response;
        });
    }
    std::string url() const { return service.baseURL() + kAppStartPath; }
    // Sends one request and waits for its single answer.
    std::optional<nlohmann::json> ask(const std::optional<std::string>& body = std::nullopt) {
        auto receiver = std::make_shared<Receiver>();
        InterfaceCaller::RequestServiceBodyStrAndDelegate(url(), body, receiver);
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !receiver->answers.empty(); }, 20));
        // The loop goes on after the first answer until no call is left. A second answer to the
        // same request would arrive here and fail the count below.
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 20);
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(receiver->answers.size(), 1u);
        // The expectations above do not stop the function, so an empty vector can reach this line
        // and front must not be called on it.
        return receiver->answers.empty() ? std::nullopt : receiver->answers.front();
    }

    FakeHttpService service;
};

TEST_F(InterfaceCallerTest, SendsAPostWithTheJsonTypeAndABodyOnlyWhenGiven) {
    answer(200, "{}");
    // No body and an empty body look the same to the service. Both are still sent as a POST with
    // the JSON type.
    for (const std::optional<std::string>& body : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("{\"a\":1}")}) {
        ask(body);
    }
    auto requests = service.requestsTo(kAppStartPath);
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("content-type"), "text/json");
    }
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[2].body, "{\"a\":1}");
}

TEST_F(InterfaceCallerTest, WhatTheDelegateReceives) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<nlohmann::json> expected;
    };
    // The status plays no part: a 500 with JSON is delivered like a 200. An empty object or array
    // is a real answer and differs from the empty optional given for text that cannot be parsed.
    // In the UTF-8 row the quotes are in order, and only the bytes between them are invalid.
    const Case cases[] = {
        {"object", 200, "{\"a\":\"b\"}", nlohmann::json{{"a", "b"}}},
        {"empty object", 200, "{}", nlohmann::json::object()},
        {"empty array", 200, "[]", nlohmann::json::array()},
        {"server error with JSON", 500, "{\"x\":1}", nlohmann::json{{"x", 1}}},
        {"empty body", 200, "", std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt},
        {"not UTF-8", 200, "\"\xff\xfe\"", std::nullopt},
        // Nesting is bounded as in the cloud answers: a reply 70,000 levels
        // deep (140 KB) would otherwise be walked recursively by whoever
        // copies or reads it, past the end of the stack.
        {"nested to the bound", 200, nestedArrays(CCloudApiResult::kMaxNesting),
         nlohmann::json::parse(nestedArrays(CCloudApiResult::kMaxNesting))},
        {"nested one level deeper", 200, nestedArrays(CCloudApiResult::kMaxNesting + 1), std::nullopt},
        {"nested 70,000 levels", 200, "{\"a\":" + nestedArrays(70000) + "}", std::nullopt},
    };
    for (const auto& c : cases) {
        answer(c.status, c.body);
        EXPECT_EQ(ask(), c.expected) << c.name;
    }
}

TEST_F(InterfaceCallerTest, NoServerAnswersNothing) {
    // The address contains the port of the service, so it is taken while the service still runs.
    const std::string gone = url();
    service.stop();
    auto receiver = std::make_shared<Receiver>();
    InterfaceCaller::RequestServiceAndDelegate(gone, receiver);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !receiver->answers.empty(); }, 20));
    // A connection that fails is reported to the delegate as an empty answer, so a caller is not
    // left waiting.
    EXPECT_EQ(receiver->answers.front(), std::nullopt);
}

TEST_F(InterfaceCallerTest, AStalledRequestEndsAfterThirtySecondsOfTheLoopClock) {
    answer(200, "{}");
    FakeHttpService::Cue stall;
    stall.stall = true;
    service.cueNext(kAppStartPath, stall);
    // The clock is switched before the request is made, so that its timeout is counted on the
    // driven clock from the start.
    platform::RunLoop::main().useDrivenClock();
    auto receiver = std::make_shared<Receiver>();
    InterfaceCaller::RequestServiceAndDelegate(url(), receiver);
    // The request has to reach the service before time is moved, so that it is the stalled reply
    // which runs into the limit.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return service.stalledCount() == 1; }, 20));
    platform::RunLoop::main().advanceBy(29);
    EXPECT_TRUE(receiver->answers.empty());
    // The total is now 31 seconds, one past the limit of 30. At 29 there was no answer yet.
    platform::RunLoop::main().advanceBy(2);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !receiver->answers.empty(); }, 20));
    EXPECT_EQ(receiver->answers.front(), std::nullopt);
}

TEST_F(InterfaceCallerTest, AnAnswerForADelegateThatIsGoneIsDropped) {
    answer(200, "{}");
    auto receiver = std::make_shared<Receiver>();
    std::weak_ptr<Receiver> weak = receiver;
    InterfaceCaller::RequestServiceAndDelegate(url(), receiver);
    // The last reference of the test goes right after the call, while the request may still be
    // under way. The loop then runs to the end, so the answer meets a delegate that is gone, and
    // the final check shows that nothing has kept it.
    receiver.reset();
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 20);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

// The application-start reply as the delegate stores it, through the real
// request against the local HTTPS service.
class AppStartReplyTest : public InterfaceCallerTest {
protected:
    void SetUp() override {
        InterfaceCallerTest::SetUp();
        CAppDelegate::UpperHooks hooks;
        hooks.requestService = [](const std::string& url, CAppDelegate::UpperHooks::Reply reply) {
            // The pointer made in the hook ends when the hook returns, and InterfaceCaller does
            // not keep its delegate alive for the answer. The object therefore holds itself
            // through self until it is called.
            struct Forward : InterfaceCallerDelegate {
                CAppDelegate::UpperHooks::Reply reply;
                std::shared_ptr<Forward> self;
                void InterfaceCallerEndWithData(InterfaceCaller&, const std::optional<nlohmann::json>& d) override {
                    // Moving self out breaks the cycle, so the object is freed when this function
                    // returns. Held in a local, it outlives the call to reply, which is one of its
                    // own members. This also happens after a failed request, as that is answered
                    // too.
                    auto keep = std::move(self);
                    reply(d);
                }
            };
            auto forward = std::make_shared<Forward>();
            forward->reply = std::move(reply);
            forward->self = forward;
            InterfaceCaller::RequestServiceAndDelegate(url, forward);
        };
        // The hook is in place before the delegate is made and before any request goes out.
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
        CAppConfiguration configuration;
        // Points the application at the local service, with the port that the service got when it
        // started.
        configuration.optionsHost = "127.0.0.1:" + std::to_string(service.port());
        delegate = std::make_shared<CAppDelegate>(configuration);
    }
    // Earlier values, so that a reply that changes nothing shows.
    void storeEarlierValues() {
        // These texts and the sevens below differ from what the replies in the tables produce, so
        // an untouched value can be told from one that was written.
        for (const char* key : kSecureKeys) CSecureValueStore::storeSecureValueForKey("earlier", key);
        auto& defaults = platform::UserDefaults::standard();
        defaults.setDouble("BannerHeight", 7);
        defaults.setInteger("BannerType", 7);
        defaults.setInteger("Collapsible", 7);
        defaults.setString("SS", "earlier");
    }
    void request() {
        // Taken before the request, because no live call is also true before anything was sent.
        // The wait needs both a new arrival at the service and the end of its call. The loop then
        // runs on, so that the reply is stored before the caller looks.
        const size_t before = service.requestsTo(kAppStartPath).size();
        delegate->appStartRequest();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return service.requestsTo(kAppStartPath).size() > before && platform::HttpCall::liveCount() == 0; }, 20));
        platform::RunLoop::main().runUntilIdle();
    }
    std::vector<std::string> secureValues() const {
        std::vector<std::string> values;
        // A dash stands for a missing entry, to keep it apart from the text "(null)", which is a
        // value that can really be stored.
        for (const char* key : kSecureKeys) values.push_back(CSecureValueStore::getSecureValueForKey(key).value_or("-"));
        return values;
    }

    static constexpr const char* kSecureKeys[] = {
        "Quillmere_FirstAskForReviewTime", "Quillmere_NextAskForReviewTime",  "QuillmereMinimumVersionKey",
        "QuillmereLastestVersionKey",      "Quillmere_FirstAskForFulliADTime", "Quillmere_NextAskForFulliADTime"};
    std::shared_ptr<CAppDelegate> delegate;
};

TEST_F(AppStartReplyTest, ReplyTable) {
    const std::string full =
        R"({"Review":{"FirstTime":3,"EachTime":"10"},"Version":{"MinimumVersion":"1.0","LatestVersion":"2.1"},)"
        R"("FullAd":{"FirstTime":5,"EachTime":6,"BannerHeight":50.5,"BannerType":2,"Collapsible":1},)"
        R"("Options":{"SS":"0","SS-Ver":"1.2"}})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> secure;
        double bannerHeight;
        int64_t bannerType, collapsible;
        std::optional<std::string> ss;
    };
    const std::vector<std::string> earlier(6, "earlier");
    // A reply that is an object overwrites everything. A missing secure value becomes the text
    // "(null)", a missing number 0, and a missing SS is removed. A section of the wrong type
    // counts as missing. Numbers become text in the secure values, so 3 is stored as "3", but the
    // text "3" for BannerType gives 0. A reply that is an array or not JSON leaves all earlier
    // values as they were.
    const Case cases[] = {
        {"full", 200, full, {"3", "10", "1.0", "2.1", "5", "6"}, 50.5, 2, 1, "0"},
        {"no Review", 200, R"({"Version":{"MinimumVersion":"1.0","LatestVersion":"2.1"},"FullAd":{"FirstTime":5}})",
         {"(null)", "(null)", "1.0", "2.1", "5", "(null)"}, 0, 0, 0, std::nullopt},
        {"Review an array", 200, R"({"Review":[1,2],"FullAd":{"BannerType":"3"}})",
         {"(null)", "(null)", "(null)", "(null)", "(null)", "(null)"}, 0, 0, 0, std::nullopt},
        {"FullAd a text", 200, R"({"FullAd":"none","Options":{"SS":1}})",
         {"(null)", "(null)", "(null)", "(null)", "(null)", "(null)"}, 0, 0, 0, "1"},
        {"an array", 200, "[]", earlier, 7, 7, 7, "earlier"},
        {"not JSON", 200, "<html>", earlier, 7, 7, 7, "earlier"},
        {"500 with JSON", 500, R"({"Review":{"FirstTime":1,"EachTime":2}})",
         {"1", "2", "(null)", "(null)", "(null)", "(null)"}, 0, 0, 0, std::nullopt},
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each row, so that no row is judged by what the previous reply left.
        storeEarlierValues();
        answer(c.status, c.body);
        request();
        EXPECT_EQ(secureValues(), c.secure);
        // Compared in single precision, so a height that passed through a float on its way still
        // matches.
        EXPECT_FLOAT_EQ(static_cast<float>(defaults.doubleForKey("BannerHeight")), static_cast<float>(c.bannerHeight));
        EXPECT_EQ(defaults.integerForKey("BannerType"), c.bannerType);
        EXPECT_EQ(defaults.integerForKey("Collapsible"), c.collapsible);
        EXPECT_EQ(defaults.stringForKey("SS"), c.ss);
    }
}

TEST_F(AppStartReplyTest, NoServerChangesNothing) {
    storeEarlierValues();
    // The delegate already has the port from the set-up, so its request goes to an address where
    // nothing listens any more.
    service.stop();
    bool answered = false;
    auto hooks = CAppDelegate::upperHooks();
    // The original hook is saved before it is replaced, so that the wrapper calls it and not
    // itself.
    auto send = hooks.requestService;
    hooks.requestService = [send, &answered](const std::string& url, CAppDelegate::UpperHooks::Reply reply) {
        send(url, [reply, &answered](const std::optional<nlohmann::json>& d) {
            // There is no arrival at the service to wait for here, so the wrapper notes the answer
            // itself. The flag is set in the same callback that passes the empty answer on.
            answered = true;
            reply(d);
        });
    };
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
    delegate->appStartRequest();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answered; }, 20));
    // The empty answer did reach the delegate, so the unchanged values show that it was ignored
    // and not merely late.
    EXPECT_EQ(secureValues(), std::vector<std::string>(6, "earlier"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("SS"), "earlier");
}

}  // namespace
