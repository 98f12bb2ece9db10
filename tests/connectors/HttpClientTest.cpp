/*
 * Checks the HTTP client's redirects, deadlines, certificates, file transfers and cancelling
 * against two fakes, which count as two different origins. A test puts routes and cues on a fake,
 * sends a request and compares the answer with what the fakes logged. HttpClient::perform returns
 * the answer directly, while HttpCall runs its job on a worker and replies once the main run loop
 * is run. The client's settings are shared by the process, so SetUp sets them anew before each
 * test. The cancel tests run once for each value of a bool parameter.
 */
#include "FakeHttpService.h"
#include "TestContainer.h"
#include "connectors/Http/CCloudAuthSession.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

#include <gtest/gtest.h>

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using quilltest::FakeHttpService;

namespace {

// The default 307 keeps method and body, so a test that names no status gets a redirect that would
// repeat the POST as it was.
FakeHttpService::Response redirectTo(const std::string& location, int status = 307) {
    FakeHttpService::Response response;
    response.status = status;
    response.headers.emplace_back("Location", location);
    return response;
}

FakeHttpService::Response echo(const FakeHttpService::Request& request) {
    FakeHttpService::Response response;
    // The space is there even without a body: a POST of "abc" gives "POST abc", a bare GET gives
    // "GET " with the space at its end.
    response.body = request.method + " " + request.body;
    response.contentType = "text/plain";
    return response;
}

class HttpClientTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(origin.start()) << origin.error();
        ASSERT_TRUE(other.start()) << other.error();
        // Comes after both starts, since it reads the certificate file of each fake.
        trustBoth();
    }
    void TearDown() override {
        // A stalled answer keeps its call alive, so without this release the wait below would run
        // its full 60 seconds.
        origin.releaseStalls();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        TestContainer::TearDown();
    }
    // One CA file holding both fakes' certificates.
    void trustBoth() {
        bundle = containerRoot() + "/ca-bundle.pem";
        // PEM blocks may follow one another in a file, so joining the two files byte by byte makes
        // a valid bundle.
        std::string both;
        for (const auto* fake : {&origin, &other}) {
            FILE* in = std::fopen(fake->caFile().c_str(), "rb");
            ASSERT_TRUE(in);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) both.append(buffer, n);
            std::fclose(in);
        }
        FILE* out = std::fopen(bundle.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(both.data(), 1, both.size(), out);
        std::fclose(out);
        // Built from the defaults with only the CA file filled in, which also undoes a deadline or
        // an empty CA setting left by the test before.
        HttpClient::Settings settings;
        settings.caFile = bundle;
        HttpClient::setSettings(settings);
    }
    // Puts a bearer token on every request, so any test can check at the fakes where the token
    // ended up. A test that wants another method or a body from a file changes the returned
    // request.
    HttpRequest post(const std::string& url, const std::string& body = "data") {
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.body = body;
        request.bearerToken = "secret-token";
        return request;
    }

    FakeHttpService origin;
    FakeHttpService other;
    std::string bundle;
};

// What a redirect carries where, checked at the fakes: the token and the
// request's own header lines stay within its origin; 303, and 301 or 302 after
// a POST, turn it into a GET without a body; a 307 or 308 that would send the
// body to another origin is refused before anything goes there.
TEST_F(HttpClientTest, ARedirectCarriesTheBodyAndSecretsOnlyWhereTheyBelong) {
    // One prefix route on each fake serves every numbered landing path used below.
    origin.routePrefix("/landing", echo);
    other.routePrefix("/landing", echo);
    // Two origins, five statuses and two methods make 20 cases. Each gets its own paths, /start1
    // with /landing1 up to /start20 with /landing20, so that the log of a landing path holds the
    // requests of one case only.
    int number = 0;
    for (const bool sameOrigin : {true, false}) {
        for (const int status : {301, 302, 303, 307, 308}) {
            for (const std::string method : {"GET", "POST"}) {
                const std::string what =
                    (sameOrigin ? "same origin " : "other origin ") + std::to_string(status) + " " + method;
                const std::string n = std::to_string(++number);
                FakeHttpService& target = sameOrigin ? origin : other;
                const std::string landing = "/landing" + n;
                // The landing path and the status are captured by value because the route stays
                // registered after this round of the loop; the target is a member of the fixture
                // and can be held by reference.
                origin.route("/start" + n, [&target, landing, status](const auto&) {
                    return redirectTo(target.baseURL() + landing, status);
                });
                HttpRequest request = post(origin.baseURL() + "/start" + n, "form=secret");
                request.method = method;
                if (method == "GET") request.body.clear();
                request.headers.push_back("X-Api-Arg: private-argument");

                HttpResponse response = HttpClient::perform(request);

                // True for a POST answered with 307 or 308 only. A POST answered with 302 arrives
                // as a GET with an empty body, and a GET stays a GET under every status.
                const bool keepsBody = method == "POST" && (status == 307 || status == 308);
                // Two of the 20 cases end here: the POST with 307 and the POST with 308 to the
                // other origin. They must fail with an error text and leave no request in the
                // other fake's log.
                if (keepsBody && !sameOrigin) {
                    EXPECT_FALSE(response.ok()) << what;
                    EXPECT_FALSE(response.error.empty()) << what;
                    EXPECT_TRUE(other.requestsTo(landing).empty()) << what;
                    continue;
                }
                ASSERT_TRUE(response.ok()) << what << ": " << response.error;
                auto arrived = target.requestsTo(landing);
                // Exactly one arrival, so a redirect that was followed twice would fail here as
                // well.
                ASSERT_EQ(arrived.size(), 1u) << what;
                EXPECT_EQ(arrived[0].method, keepsBody ? "POST" : "GET") << what;
                EXPECT_EQ(arrived[0].body, keepsBody ? "form=secret" : "") << what;
                // The header names are asked for in lower case although one was sent as X-Api-Arg,
                // and a header that did not arrive compares equal to the empty text.
                EXPECT_EQ(arrived[0].header("authorization"), sameOrigin ? "Bearer secret-token" : "") << what;
                EXPECT_EQ(arrived[0].header("x-api-arg"), sameOrigin ? "private-argument" : "") << what;
            }
        }
    }
}

// A token request follows no redirect of any kind: its form (the refresh
// token, the client's secret) goes to the token endpoint itself or nowhere.
TEST_F(HttpClientTest, ATokenRequestFollowsNoRedirect) {
    // This endpoint would hand out a token, so a redirect that was followed would show twice: in
    // the other fake's log and as an access token in the session.
    other.route("/token", [](const auto&) { return FakeHttpService::jsonResponse(R"({"access_token":"planted"})"); });
    for (const int status : {301, 302, 303, 307, 308}) {
        origin.route("/token", [&, status](const auto&) { return redirectTo(other.baseURL() + "/token", status); });
        CCloudAuthSession session("redirect.test", origin.baseURL() + "/token", "client-id");
        session.setClientSecret("client-secret");
        std::optional<HttpResponse> answer;
        // requestTokens needs the running call, so the request goes through HttpCall. The job
        // holds the session by reference, and the wait below keeps the session in scope until the
        // answer is there.
        platform::HttpCall::start(
            "token",
            [&session](platform::HttpCall& call) {
                return session.requestTokens(call, {{"grant_type", "refresh_token"}, {"refresh_token", "refresh-secret"}});
            },
            {}, [&answer](const HttpResponse& response) { answer = response; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, 60)) << status;
        EXPECT_FALSE(answer->ok()) << status;
        EXPECT_FALSE(answer->error.empty()) << status;
        EXPECT_FALSE(session.accessToken()) << status;
    }
    // One request for each of the five statuses, so a refused redirect is not tried again either.
    EXPECT_EQ(origin.requestsTo("/token").size(), 5u);
    EXPECT_TRUE(other.requests().empty());
}

// Three redirect chains, then a request that starts on plain http. The redirects to /plain and
// /loop use the default 307, so the method would stay POST if they were followed.
TEST_F(HttpClientTest, RedirectsStayOnHttpsAndAreBounded) {
    origin.route("/same", [&](const auto&) { return redirectTo(origin.baseURL() + "/here", 303); });
    origin.route("/here", echo);
    origin.route("/plain", [&](const auto&) { return redirectTo("http://127.0.0.1:" + std::to_string(other.port()) + "/x"); });
    origin.route("/loop", [&](const auto&) { return redirectTo(origin.baseURL() + "/loop"); });

    // Within the origin the token stays; 303 turns the request into a GET.
    HttpResponse same = HttpClient::perform(post(origin.baseURL() + "/same"));
    ASSERT_TRUE(same.ok()) << same.error;
    // The echo of a GET without a body, which shows that both the method and the body "data" were
    // dropped by the 303.
    EXPECT_EQ(same.body, "GET ");
    EXPECT_EQ(origin.requestsTo("/here").at(0).header("authorization"), "Bearer secret-token");

    // The target is the other fake's port under http instead of https; the call has to fail with
    // an error text and no request may be logged there.
    HttpResponse plain = HttpClient::perform(post(origin.baseURL() + "/plain"));
    EXPECT_FALSE(plain.ok());
    EXPECT_FALSE(plain.error.empty());
    EXPECT_TRUE(other.requests().empty());

    HttpResponse loop = HttpClient::perform(post(origin.baseURL() + "/loop"));
    EXPECT_FALSE(loop.ok());
    // The first request and five followed redirects make six; the sixth redirect answer ends the
    // call with a failure.
    EXPECT_EQ(origin.requestsTo("/loop").size(), 6u);

    // The rule holds for the first address too, not just for the target of a redirect.
    HttpResponse notHttps = HttpClient::perform(post("http://127.0.0.1:" + std::to_string(origin.port()) + "/here"));
    EXPECT_FALSE(notHttps.ok());
}

// An answer kept in memory that trickles in for ever, each byte well within
// the idle time, ends at the overall deadline; a file's body has none and
// takes as long as it takes.
TEST_F(HttpClientTest, AnAnswerThatTricklesEndsAtItsDeadlineAFileBodyDoesNot) {
    // Starts from the current settings to keep the CA file; with fresh ones the requests would
    // fail on the certificate and the deadline would not be tested.
    auto settings = HttpClient::settings();
    settings.answerDeadlineSeconds = 1;
    HttpClient::setSettings(settings);
    // 100,002 bytes at 0.05 seconds each would take about 5,000 seconds, so the one-second
    // deadline is what ends this answer.
    origin.route("/listing", [](const auto&) { return FakeHttpService::jsonResponse(std::string(100000, ' ') + "{}"); });
    // 25 bytes at 0.05 seconds each take about 1.25 seconds, just past the deadline that ends the
    // listing, and yet short for a test.
    origin.route("/file", [](const auto&) { return FakeHttpService::jsonResponse("0123456789012345678901234"); });
    FakeHttpService::Cue trickle;
    trickle.trickleSeconds = 0.05;
    origin.cueNext("/listing", trickle);
    origin.cueNext("/file", trickle);

    HttpRequest listing;
    listing.url = origin.baseURL() + "/listing";
    HttpResponse ended = HttpClient::perform(listing);
    EXPECT_FALSE(ended.ok());
    EXPECT_FALSE(ended.error.empty());

    HttpRequest file;
    file.url = origin.baseURL() + "/file";
    // Naming a download file is what lifts the deadline: the setting of one second still holds
    // during this request.
    file.downloadFile = containerRoot() + "/file.bin";
    HttpResponse whole = HttpClient::perform(file);
    EXPECT_TRUE(whole.ok()) << whole.error;
}

// Three failures that a caller can tell apart: an HTTP error status with its body, a body that
// breaks off, and a connection refused over its certificate.
TEST_F(HttpClientTest, ServerTrustAndErrorAnswers) {
    origin.route("/fail", [](const auto&) {
        FakeHttpService::Response response;
        response.status = 409;
        response.body = R"({"error_summary":"path/not_found/"})";
        return response;
    });
    HttpResponse failed = HttpClient::perform(post(origin.baseURL() + "/fail"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.status, 409);
    EXPECT_EQ(failed.body, R"({"error_summary":"path/not_found/"})");
    // The exchange itself worked, so the error text stays empty; the caller learns the reason from
    // the status and from the body, which is kept.
    EXPECT_TRUE(failed.error.empty());

    // A body cut short is an error, never a short success.
    origin.route("/cut", echo);
    FakeHttpService::Cue cut;
    cut.dropBody = true;
    origin.cueNext("/cut", cut);
    // The whole echo would be 10,005 bytes, "POST " and the body, but the cue keeps the fake from
    // delivering it in full.
    HttpResponse shortBody = HttpClient::perform(post(origin.baseURL() + "/cut", std::string(10000, 'c')));
    EXPECT_FALSE(shortBody.ok());

    // A server whose certificate we do not trust is refused.
    HttpClient::setSettings({});
    HttpResponse untrusted = HttpClient::perform(post(origin.baseURL() + "/fail"));
    // Status 0 means that no HTTP answer was received, unlike the 409 above.
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_FALSE(untrusted.error.empty());
    // Still the one request from the start of the test: the refused connection never got as far as
    // the route.
    EXPECT_EQ(origin.requestsTo("/fail").size(), 1u);
}

// Uploads a slice of a file and streams the echo into another file, then checks the slice at the
// fake, the progress count and the bytes on disk.
TEST_F(HttpClientTest, FilesAreStreamedBothWays) {
    origin.route("/echo", echo);
    const std::string source = containerRoot() + "/source.bin";
    std::string bytes(1 << 20, '\0');
    // Multiplying by 7 runs through all 256 byte values before repeating, so an offset wrong by
    // less than 256 changes the slice. The zero bytes among them would also reveal any handling as
    // C text.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    FILE* out = std::fopen(source.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    HttpRequest request = post(origin.baseURL() + "/echo", "");
    request.bodyFile = source;
    // The slice covers bytes 100 to 5099 of the source. Its first byte is 700 modulo 256, which is
    // 188.
    request.bodyFileOffset = 100;
    request.bodyFileLength = 5000;
    request.downloadFile = containerRoot() + "/answer.bin";
    uint64_t lastDone = 0;
    HttpResponse response = HttpClient::perform(request, [&](uint64_t done, uint64_t) { lastDone = done; });
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(origin.requestsTo("/echo").at(0).body, bytes.substr(100, 5000));
    // The answer went to the download file, so nothing of it is kept in memory.
    EXPECT_TRUE(response.body.empty());
    // The last progress report counts the 5,000 bytes uploaded, not the 5,005 bytes of the echo.
    EXPECT_EQ(lastDone, 5000u);
    FILE* in = std::fopen(request.downloadFile.c_str(), "rb");
    ASSERT_TRUE(in);
    // Larger than the 5,005 bytes expected, so surplus bytes in the file would be read too and
    // fail the comparison; the resize then cuts the buffer to what was read.
    std::string answer(6000, '\0');
    answer.resize(std::fread(answer.data(), 1, answer.size(), in));
    std::fclose(in);
    EXPECT_EQ(answer, "POST " + bytes.substr(100, 5000));
}

// A call is cancelled by itself, or with every other one when the application ends.
class HttpCallCancelTest : public HttpClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HttpCallCancelTest, ACancelledCallRepliesOnceMarkedCancelled) {
    const bool all = GetParam();
    origin.route("/slow", echo);
    FakeHttpService::Cue stall;
    stall.stall = true;
    origin.cueNext("/slow", stall);
    int replies = 0;
    HttpResponse seen;
    auto call = platform::HttpCall::start(
        "test call", [&](platform::HttpCall& c) { return c.perform(post(origin.baseURL() + "/slow")); }, {},
        [&](const HttpResponse& response) {
            ++replies;
            seen = response;
        });
    // Waits until the fake holds the request, so that the cancel meets a call under way and not
    // one that has yet to send anything.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return origin.stalledCount() == 1; }, 60));
    if (all) platform::HttpCall::cancelAll();
    else call->cancel();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return call->isFinished(); }, 60));
    // A call counts as finished before the loop is known to be empty; running it until idle lets a
    // second reply, if one were queued, arrive and be counted.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(seen.canceled);
    EXPECT_FALSE(seen.ok());
}

// A call that reads its answer on the worker: the reading runs there (not on
// the main thread) with the answer as the job left it, cancelled or not, and
// the reply on the main thread gets what the reading made, once.
TEST_P(HttpCallCancelTest, AnAnswerIsReadOnTheWorkerAndItsResultRepliedOnTheMainThread) {
    // Here the parameter decides whether the call is cancelled at all, and it is cancelled by
    // itself. The names CancelOne and CancelAll fit the test above.
    const bool cancel = GetParam();
    origin.route("/page", echo);
    if (cancel) {
        FakeHttpService::Cue stall;
        stall.stall = true;
        origin.cueNext("/page", stall);
    }
    // What the reading step notes on the worker; the reply hands it to the main thread, where the
    // test checks it.
    struct Read {
        bool onWorker = false;
        bool canceled = false;
        std::string body;
    };
    int replies = 0;
    Read seen;
    // The job makes the request, the next function turns its response into a Read, and the last
    // one receives that Read. A cancelled call goes through all three as well, so the reading
    // function has to cope with a cancelled response.
    auto call = platform::HttpCall::startParsed<Read>(
        "test call", [&](platform::HttpCall& c) { return c.perform(post(origin.baseURL() + "/page", "abc")); },
        [](HttpResponse&& response) {
            Read read;
            // Asked inside the reading function itself, because the reply, which copies the
            // result, runs on another thread.
            read.onWorker = platform::WorkerThread::current() != nullptr;
            read.canceled = response.canceled;
            read.body = std::move(response.body);
            return read;
        },
        {},
        [&](const Read& read) {
            ++replies;
            seen = read;
        });
    if (cancel) {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return origin.stalledCount() == 1; }, 60));
        call->cancel();
    }
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return call->isFinished(); }, 60));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(seen.onWorker);
    EXPECT_EQ(seen.canceled, cancel);
    // The body is checked only for a call that ran to its end; for a cancelled one the flag is
    // what counts.
    if (!cancel) {
        EXPECT_EQ(seen.body, "POST abc");
    }
}

INSTANTIATE_TEST_SUITE_P(OneOrAll, HttpCallCancelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CancelAll" : "CancelOne"; });

}  // namespace
