/*
 * Takes the shared application through launch, background, foreground and termination, and checks
 * the order in which delegate and observers hear of it. The fixture registers a delegate under a
 * class name, and launching by that name creates it; it writes to the fixture's log, where
 * observers add their own entries. Time passes only when a test advances the main run loop, which
 * makes the expiry of background tasks exact. The last part sends remote control events to a view
 * that holds the focus.
 */
#include "platform/ui/UIApplication.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

using namespace platform;

namespace {

struct LoggingDelegate : UIApplicationDelegate {
    // Not owned. The factory has to set it before the launch, since the callbacks use it
    // unchecked.
    std::vector<std::string>* log = nullptr;
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const PlistValue::Dictionary&) override {
        log->push_back("launch");
        return true;
    }
    void applicationDidBecomeActive(UIApplication&) override { log->push_back("active"); }
    void applicationDidEnterBackground(UIApplication&) override { log->push_back("background"); }
    void applicationWillEnterForeground(UIApplication&) override { log->push_back("foreground"); }
    void applicationWillTerminate(UIApplication&) override { log->push_back("terminate"); }
};

class UIApplicationTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The factory captures the fixture, so each test registers it anew under the same name and
        // the delegate writes to the current log.
        UIApplication::registerDelegateClass("LoggingDelegate", [this] {
            auto d = std::make_shared<LoggingDelegate>();
            d->log = &log;
            return d;
        });
    }
    void TearDown() override {
        // The application goes before the base fixture and while the log still exists, because its
        // delegate points into this fixture. The next test also needs to launch, which an
        // application already launched refuses.
        owner().end<UIApplication>();
        UITest::TearDown();
    }
    UIApplication& app() { return UIApplication::sharedApplication(); }
    std::vector<std::string> log;
};

TEST_F(UIApplicationTest, DelegateByClassNameAndLifeCycleOrder) {
    // An unknown name fails without leaving a delegate behind, so the launch after it can still
    // succeed; a second launch is refused.
    EXPECT_FALSE(app().launchWithDelegateClass("NoSuchDelegate"));
    EXPECT_EQ(app().delegate(), nullptr);
    ASSERT_TRUE(app().launchWithDelegateClass("LoggingDelegate"));
    EXPECT_FALSE(app().launchWithDelegateClass("LoggingDelegate"));
    // The integer's value is not used: the object only identifies the observer, and its address
    // removes it again.
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, UIApplication::kDidEnterBackgroundNotification,
                                                    [this](const Notification&) { log.push_back("posted"); });
    app().enterBackground();
    NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(app().applicationState(), UIApplication::State::Background);
    app().enterForeground();
    app().terminate();
    // "posted" follows "background", so the delegate hears of the change before the observers do.
    // Returning to the foreground gives two calls, "foreground" and then "active".
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active", "background", "posted", "foreground", "active", "terminate"}));
}

TEST_F(UIApplicationTest, BackgroundTasksExpireWhenTheBudgetIsUsedUpInTheOrderBegun) {
    ASSERT_TRUE(app().launchWithDelegateClass("LoggingDelegate"));
    app().setBackgroundTimeBudget(10);
    std::vector<int> expired;
    app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(1); });
    // Ended below, before the background is entered, so its handler must not run when the budget
    // is used up.
    const auto ended = app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(2); });
    app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(3); });
    app().endBackgroundTask(ended);
    // In the foreground the clock does not run.
    RunLoop::main().advanceBy(20);
    EXPECT_TRUE(expired.empty());
    app().enterBackground();
    // 9 of the budget's 10 leaves every task open; the next 2 bring the total to 11 and expire
    // tasks 1 and 3.
    RunLoop::main().advanceBy(9);
    EXPECT_TRUE(expired.empty());
    RunLoop::main().advanceBy(2);
    EXPECT_EQ(expired, (std::vector<int>{1, 3}));
    // Expiry closes the tasks as well, though their handlers here do not end them.
    EXPECT_EQ(app().openBackgroundTaskCount(), 0u);

    // Back to the foreground before the budget is used up: nothing expires.
    app().enterForeground();
    app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(4); });
    app().enterBackground();
    // Uses 5 of the 10, and the 20 that pass after the return to the foreground do not count
    // towards the rest.
    RunLoop::main().advanceBy(5);
    app().enterForeground();
    RunLoop::main().advanceBy(20);
    EXPECT_EQ(expired, (std::vector<int>{1, 3}));
    // Expires the open task straight away, whatever is left of the budget and even in the
    // foreground.
    app().expireBackgroundTime();
    EXPECT_EQ(expired, (std::vector<int>{1, 3, 4}));
}

}  // namespace

namespace {
// A view that takes remote control, and a controller whose view does.
struct RemoteView : UIView, UIRemoteControlReceiver {
    // Allows this view to take the focus, which decides where remote control events go.
    bool canBecomeFirstResponder() const override { return true; }
    // Keeps the subtype alone, enough to tell which command arrived.
    void remoteControlReceivedWithEvent(const UIEvent& event) override { events.push_back(event.subtype); }
    std::vector<int64_t> events;
};
}  // namespace

TEST_F(UIApplicationTest, ResignAndBecomeActiveAreNotifiedAroundTheBackground) {
    auto observer = std::make_shared<int>(0);
    // One observer is registered for both names. The callback copies the name, as the loop
    // variable is gone by the time it is called.
    for (const char* name : {UIApplication::kWillResignActiveNotification, UIApplication::kDidBecomeActiveNotification})
        NotificationCenter::defaultCenter().addObserver(observer, name,
                                                        [this, name](const Notification&) { log.push_back(name); });
    ASSERT_TRUE(app().launchWithDelegateClass("LoggingDelegate"));
    app().enterBackground();
    app().enterForeground();
    // Resigning is posted before the delegate hears "background", whereas becoming active reaches
    // the delegate first and the observers second.
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active", UIApplication::kDidBecomeActiveNotification,
                                             UIApplication::kWillResignActiveNotification, "background", "foreground",
                                             "active", UIApplication::kDidBecomeActiveNotification}));
}

TEST_F(UIApplicationTest, RemoteControlEventsReachTheFirstResponderOnlyWhileReceived) {
    auto window = std::make_shared<UIWindow>();
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto receiver = std::make_shared<RemoteView>();
    auto inner = std::make_shared<UIView>();
    root->view()->addSubview(receiver);
    receiver->addSubview(inner);
    const UIEvent play{UIEvent::RemoteControl, UIEvent::RemoteControlPlay};
    ASSERT_TRUE(receiver->becomeFirstResponder());
    // Holding the focus is not enough: the application must also have begun receiving. The return
    // value tells whether the event was delivered.
    EXPECT_FALSE(app().sendRemoteControlEvent(play));  // not receiving yet
    app().beginReceivingRemoteControlEvents();
    EXPECT_TRUE(app().sendRemoteControlEvent(play));
    receiver->resignFirstResponder();
    EXPECT_FALSE(app().sendRemoteControlEvent(play));  // no first responder
    app().endReceivingRemoteControlEvents();
    // Three sends give a single event, as the first came before receiving began and the last found
    // no first responder.
    EXPECT_EQ(receiver->events, (std::vector<int64_t>{UIEvent::RemoteControlPlay}));
}
