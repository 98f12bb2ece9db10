// The background download session: the application is woken for the replies
// that come due while it is in the background, once, and the session's
// delegate hears that the events are delivered after the last of them.
#include "platform/ui/URLSession.h"

#include <gtest/gtest.h>

#include <future>

#include "UITestSupport.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIApplication.h"

using namespace platform;

namespace {

// Keeps each completion handler instead of calling it, so a test can choose the moment and see the
// session's completion count on both sides of the call.
struct WokenDelegate : UIApplicationDelegate {
    std::vector<std::string>* log = nullptr;
    std::vector<std::function<void()>> handlers;
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(UIApplication&, const std::string& identifier,
                                                                        std::function<void()> handler) override {
        log->push_back("woken " + identifier);
        handlers.push_back(std::move(handler));
    }
};

// Writes to the same log as the application delegate, so one vector shows the order of wake,
// replies and delivery.
struct SessionListener : URLSessionDelegate {
    std::vector<std::string>* log = nullptr;
    void URLSessionDidFinishEventsForBackgroundURLSession(URLSession& session) override {
        log->push_back("delivered " + session.identifier());
    }
};

class URLSessionTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The delegate class is registered before the launch, which asks for it by name. Each
        // delegate made gets a pointer to the fixture's log.
        UIApplication::registerDelegateClass("WokenDelegate", [this] {
            auto d = std::make_shared<WokenDelegate>();
            d->log = &log;
            return d;
        });
        ASSERT_TRUE(app().launchWithDelegateClass("WokenDelegate"));
        listener->log = &log;
    }
    void TearDown() override {
        // A held job waits on the gate without a limit, so a test that stopped early must still
        // open it, or the wait for live calls below could not succeed. The flag matters because a
        // second set_value on the promise would throw.
        if (!released) releaseHeld();
        RunLoop::main().runUntil([] { return HttpCall::liveCount() == 0; }, 10);
        RunLoop::main().runUntilIdle();
        owner().end<UIApplication>();
        UITest::TearDown();
    }
    UIApplication& app() { return UIApplication::sharedApplication(); }
    WokenDelegate& woken() { return static_cast<WokenDelegate&>(*app().delegate()); }
    // A download whose job ends at once, or once the test releases it.
    void download(const std::string& name, bool held) {
        // The job takes its own copy of the shared future and does not touch the fixture. The
        // completion does use the fixture, which is why TearDown waits for the calls to end.
        session->downloadTask(
            name,
            [held, gate = gate](HttpCall&) {
                if (held) gate.wait();
                HttpResponse response;
                response.status = 200;
                return response;
            },
            nullptr, [this, name](const HttpResponse&) { log.push_back("reply " + name); });
    }

    std::vector<std::string> log;
    void releaseHeld() {
        released = true;
        opener.set_value();
    }
    std::promise<void> opener;
    // Made from opener, so it must be declared after it: members are initialised in the order of
    // declaration. The same holds for listener and session below.
    std::shared_future<void> gate = opener.get_future().share();
    bool released = false;
    std::shared_ptr<SessionListener> listener = std::make_shared<SessionListener>();
    std::shared_ptr<URLSession> session = URLSession::backgroundSessionWithIdentifier("app.bg", listener);
};

TEST_F(URLSessionTest, InTheBackgroundTheApplicationIsWokenOnceAndToldAfterTheLastReply) {
    app().enterBackground();
    download("a", false);
    download("b", true);
    // Two entries are the wake and the reply to "a". The job of "b" is still at the gate, so one
    // download remains and nothing may be reported as delivered yet.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return log.size() == 2; }, 10));
    EXPECT_EQ(session->runningDownloads(), 1u);
    releaseHeld();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return session->runningDownloads() == 0; }, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"woken app.bg", "reply a", "reply b", "delivered app.bg"}));
    ASSERT_EQ(woken().handlers.size(), 1u);
    // Handing over the handler completes nothing by itself: the count goes from 0 to 1 when the
    // application calls it.
    EXPECT_EQ(session->backgroundEventsCompletions(), 0u);
    woken().handlers[0]();
    EXPECT_EQ(session->backgroundEventsCompletions(), 1u);

    // A later reply in the background wakes the application again.
    download("c", false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return session->runningDownloads() == 0; }, 10));
    EXPECT_EQ(woken().handlers.size(), 2u);
    EXPECT_EQ(log.back(), "delivered app.bg");
}

TEST_F(URLSessionTest, InTheForegroundRepliesAloneAreDelivered) {
    download("a", false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return session->runningDownloads() == 0; }, 10));
    // The whole log is compared, so a "woken" or "delivered" entry in the foreground would fail
    // here too.
    EXPECT_EQ(log, std::vector<std::string>{"reply a"});
    EXPECT_TRUE(woken().handlers.empty());
}

}  // namespace
