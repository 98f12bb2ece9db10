/*
 * Drives a web view against two local fake services, one over https and one over plain http, and
 * checks what was fetched against what the navigation delegate was told. Each test sets up routes
 * or cues, starts a load, and runs the main run loop until the view is no longer loading. The
 * recorder then holds the order of policy questions, start, finish and failure, while the services
 * hold the requests that reached them. Client settings are shared by the whole process, so every
 * test begins by setting them anew with plain http refused.
 */
#include "FakeHttpService.h"
#include "TestContainer.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/WKWebView.h"

#include <gtest/gtest.h>

using platform::URLRequest;
using platform::WebLoadError;
using platform::WebLoadEvent;
using platform::WKNavigationActionPolicy;
using platform::WKNavigationType;
using platform::WKWebView;
using quilltest::FakeHttpService;

namespace {

// What the navigation delegate was told, in order, and a rule for what to cancel.
class NavigationRecorder : public platform::WKNavigationDelegate {
public:
    WKNavigationActionPolicy webViewDecidePolicyForNavigationAction(WKWebView&,
                                                                  const platform::WKNavigationAction& action) override {
        // An empty refuse must be tested first: find with an empty string matches at position 0,
        // so every navigation would be cancelled. Otherwise a match anywhere in the URL cancels,
        // so "/video" refuses that path on either service.
        const bool allow = refuse.empty() || action.request.url.find(refuse) == std::string::npos;
        // The navigation type is written as its number. WKNavigationType::Other is -1, so an
        // allowed load started by code reads "allow -1".
        events.push_back((allow ? "allow " : "cancel ") + std::to_string(static_cast<int64_t>(action.navigationType)));
        return allow ? WKNavigationActionPolicy::Allow : WKNavigationActionPolicy::Cancel;
    }
    void webViewDidStartProvisionalNavigation(WKWebView&, const platform::WKNavigation&) override {
        events.push_back("start");
    }
    void webViewDidFinishNavigation(WKWebView&, const platform::WKNavigation&) override { events.push_back("finish"); }
    void webViewDidFailNavigationWithError(WKWebView&, const platform::WKNavigation&,
                                           const WebLoadError& error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
    std::vector<std::string> events;
    // Filled only together with a "fail" event, so errors[0] belongs to the first failure since
    // the last clear.
    std::vector<WebLoadError> errors;
    std::string refuse;
};

FakeHttpService::Response redirectTo(const std::string& location) {
    auto response = FakeHttpService::redirectResponse(location);
    // A cookie the service would like back: the web view must not keep it.
    response.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
    return response;
}

class WKWebViewTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(server.start()) << server.error();
        ASSERT_TRUE(plain.start()) << plain.error();
        // Comes after the start of the server, whose CA file the settings name.
        useSettings(false);
        web->setNavigationDelegate(recorder);
        server.route("/video", [](const FakeHttpService::Request&) { return FakeHttpService::htmlResponse("<p>video</p>"); });
        server.route("/plain", [](const FakeHttpService::Request&) { return FakeHttpService::htmlResponse("<p>plain</p>"); });
        plain.route("/video", [](const FakeHttpService::Request&) { return FakeHttpService::htmlResponse("<p>video over http</p>"); });
    }
    void TearDown() override {
        // Stalled answers are let go before the wait for live calls, so that the wait does not
        // depend on them. Only when the calls are gone and the run loop is idle does the container
        // go.
        server.releaseStalls();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        platform::RunLoop::main().runUntilIdle();
        TestContainer::TearDown();
    }
    // Replaces the settings as a whole, so the CA file is given again at each change of mode. Only
    // the permission for plain http differs between the two modes.
    void useSettings(bool testMode) {
        platform::HttpClient::Settings settings;
        settings.caFile = server.caFile();
        settings.allowPlainHttp = testMode;
        platform::HttpClient::setSettings(settings);
    }
    // The request of the tutorial page: a form-typed POST with a JSON text body.
    URLRequest postTo(const std::string& path) {
        URLRequest request;
        request.url = server.baseURL() + path;
        request.method = "POST";
        request.headers = {"Content-Type: application/x-www-form-urlencoded"};
        request.body = R"({"interfaceIdiom":"1","language":"en"})";
        request.httpShouldHandleCookies = false;
        request.timeoutInterval = 60;
        return request;
    }
    // Returns false if the view is still loading when the limit runs out. Callers assert on it, so
    // later checks see a finished load.
    bool settle() {
        return platform::RunLoop::main().runUntil([this] { return !web->isLoading(); }, 60);
    }
    std::vector<WebLoadEvent::Kind> kinds() const {
        std::vector<WebLoadEvent::Kind> out;
        for (const auto& event : web->loadEvents()) out.push_back(event.kind);
        return out;
    }

    FakeHttpService server;
    // The false makes this the service without https; its /video page has a text of its own, so
    // the two services can be told apart.
    FakeHttpService plain{false};
    std::shared_ptr<WKWebView> web = std::make_shared<WKWebView>();
    std::shared_ptr<NavigationRecorder> recorder = std::make_shared<NavigationRecorder>();
};

TEST_F(WKWebViewTest, APostArrivesAsGivenAndAnHttpsRedirectIsFollowedWithoutCookies) {
    server.route("/request", [this](const FakeHttpService::Request&) { return redirectTo(server.baseURL() + "/video"); });
    ASSERT_TRUE(web->loadRequest(postTo("/request")));
    ASSERT_TRUE(settle());

    // Exactly one request is expected, which also rules out a repeated POST.
    const auto first = server.requestsTo("/request");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].method, "POST");
    EXPECT_EQ(first[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(first[0].body, R"({"interfaceIdiom":"1","language":"en"})");
    EXPECT_EQ(first[0].headers.count("cookie"), 0u);
    const auto second = server.requestsTo("/video");
    ASSERT_EQ(second.size(), 1u);
    // The redirected request becomes a GET, so the form body is not posted a second time to the
    // new address.
    EXPECT_EQ(second[0].method, "GET");
    EXPECT_EQ(second[0].headers.count("cookie"), 0u) << "the cookie of the first answer is not sent back";

    // The redirect asks for a policy a second time but gives no second "start": both requests
    // belong to one navigation.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"allow -1", "start", "allow -1", "finish"}));
    EXPECT_EQ(web->URL(), server.baseURL() + "/video");
    EXPECT_EQ(web->pageContent(), "<p>video</p>");
    using Kind = WebLoadEvent::Kind;
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::ShouldStart, Kind::Start, Kind::ShouldStart, Kind::Finish}));
    // Entry 2 is the question about the redirect, so it carries the address being redirected to
    // and not the one first asked for.
    EXPECT_EQ(web->loadEvents()[2].url, server.baseURL() + "/video");
    EXPECT_EQ(web->loadEvents()[2].navigationType, static_cast<int64_t>(WKNavigationType::Other));
}

TEST_F(WKWebViewTest, PlainHttpIsFetchedOnlyInTheTestMode) {
    struct Case {
        std::string name;
        bool testMode;
        bool redirect;  // reached by a redirect from the https server, else asked for directly
        bool loads;
    };
    // In the first row the https service answers and sends the view on to plain http, and the load
    // must fail there. The second row asks for plain http directly and fails with the same error.
    // The third takes the same path as the first, but test mode lets it finish.
    const Case cases[] = {
        {"redirect to http", false, true, false},
        {"http asked for", false, false, false},
        {"redirect to http in test mode", true, true, true},
    };
    server.route("/to-plain", [this](const FakeHttpService::Request&) { return redirectTo(plain.baseURL() + "/video"); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useSettings(c.testMode);
        recorder->events.clear();
        recorder->errors.clear();
        // The service keeps its requests from row to row, so only the growth is compared: 0 for
        // the two refused rows, 1 for the row that loads.
        const size_t before = plain.requests().size();
        URLRequest request;
        request.url = c.redirect ? server.baseURL() + "/to-plain" : plain.baseURL() + "/video";
        web->loadRequest(request);
        ASSERT_TRUE(settle());
        EXPECT_EQ(plain.requests().size(), before + (c.loads ? 1 : 0));
        EXPECT_EQ(recorder->events.back(), c.loads ? "finish" : "fail");
        // The error code tells a refusal for lack of a secure connection from an ordinary network
        // failure, which would also end in "fail".
        if (!c.loads) {
            ASSERT_EQ(recorder->errors.size(), 1u);
            EXPECT_EQ(recorder->errors[0].code, WebLoadError::kSecureConnectionRequired);
        }
    }
}

TEST_F(WKWebViewTest, ACancelledNavigationFetchesNothingAndACancelledRedirectEndsTheLoad) {
    recorder->refuse = "/video";
    // A navigation cancelled before it starts makes loadRequest return false and gives neither
    // "start" nor "fail". The run loop is still run, so that a request queued by mistake would
    // show in the checks below.
    EXPECT_FALSE(web->loadRequest(postTo("/video")));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"cancel -1"}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(web->URL());

    // The refuse rule stays in force: "/request" does not contain it and passes, while the
    // redirect to "/video" is stopped.
    recorder->events.clear();
    server.route("/request", [this](const FakeHttpService::Request&) { return redirectTo(server.baseURL() + "/video"); });
    web->loadRequest(postTo("/request"));
    ASSERT_TRUE(settle());
    // This load had already been reported as started, so cancelling its redirect must end it with
    // a failure. The earlier cancel at the start needed none.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"allow -1", "start", "cancel -1", "fail"}));
    EXPECT_EQ(recorder->errors.at(0).code, WebLoadError::kFrameLoadInterrupted);
    EXPECT_TRUE(server.requestsTo("/video").empty());
}

TEST_F(WKWebViewTest, AServerThatSaysNothingFailsTheLoadAfterItsTimeOut) {
    FakeHttpService::Cue stall;
    stall.stall = true;
    // The cue applies to the next request for /video and takes the place of the page routed in
    // SetUp.
    server.cueNext("/video", stall);
    URLRequest request;
    request.url = server.baseURL() + "/video";
    // Kept far below the limit of 60 in settle, so that it is the request's own time-out that ends
    // the load.
    request.timeoutInterval = 1;
    web->loadRequest(request);
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"allow -1", "start", "fail"}));
    EXPECT_EQ(recorder->errors.at(0).code, WebLoadError::kNetwork);
}

}  // namespace
