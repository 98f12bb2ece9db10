#include "platform/ui/UIApplication.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/services/NotificationCenter.h"

using namespace platform;

namespace {

struct LoggingDelegate : UIApplicationDelegate {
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
        app().reset();
        UIApplication::registerDelegateClass("LoggingDelegate", [this] {
            auto d = std::make_shared<LoggingDelegate>();
            d->log = &log;
            return d;
        });
    }
    void TearDown() override {
        app().reset();
        UITest::TearDown();
    }
    UIApplication& app() { return UIApplication::sharedApplication(); }
    std::vector<std::string> log;
};

TEST_F(UIApplicationTest, DelegateByClassNameAndLifeCycleOrder) {
    EXPECT_FALSE(app().launchWithDelegateClass("NoSuchDelegate"));
    EXPECT_EQ(app().delegate(), nullptr);
    ASSERT_TRUE(app().launchWithDelegateClass("LoggingDelegate"));
    EXPECT_FALSE(app().launchWithDelegateClass("LoggingDelegate"));
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, UIApplication::kDidEnterBackgroundNotification,
                                                    [this](const Notification&) { log.push_back("posted"); });
    app().enterBackground();
    NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(app().applicationState(), UIApplication::State::Background);
    app().enterForeground();
    app().terminate();
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active", "background", "posted", "foreground", "active", "terminate"}));
}

TEST_F(UIApplicationTest, BackgroundTasksExpireWhenTheBudgetIsUsedUpInTheOrderBegun) {
    ASSERT_TRUE(app().launchWithDelegateClass("LoggingDelegate"));
    app().setBackgroundTimeBudget(10);
    std::vector<int> expired;
    app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(1); });
    const auto ended = app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(2); });
    app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(3); });
    app().endBackgroundTask(ended);
    // In the foreground the clock does not run.
    RunLoop::main().advanceBy(20);
    EXPECT_TRUE(expired.empty());
    app().enterBackground();
    RunLoop::main().advanceBy(9);
    EXPECT_TRUE(expired.empty());
    RunLoop::main().advanceBy(2);
    EXPECT_EQ(expired, (std::vector<int>{1, 3}));
    EXPECT_EQ(app().openBackgroundTaskCount(), 0u);

    // Back to the foreground before the budget is used up: nothing expires.
    app().enterForeground();
    app().beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(4); });
    app().enterBackground();
    RunLoop::main().advanceBy(5);
    app().enterForeground();
    RunLoop::main().advanceBy(20);
    EXPECT_EQ(expired, (std::vector<int>{1, 3}));
    app().expireBackgroundTime();
    EXPECT_EQ(expired, (std::vector<int>{1, 3, 4}));
}

}  // namespace
