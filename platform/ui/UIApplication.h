#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/PlistValue.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIInterfaceOrientation.h"

namespace platform {

class Timer;
class UIApplication;
class UIWindow;

// What the application object tells its delegate. Optional operations have
// empty defaults.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const PlistValue::Dictionary&) {
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    // Interface-orientation mask (UIInterfaceOrientationMask...) for a window.
    virtual uint64_t applicationSupportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) { return 30; }
    virtual bool applicationOpenURLOptions(UIApplication&, const std::string& /*url*/,
                                           const PlistValue::Dictionary& /*options*/) {
        return false;
    }
    virtual void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        UIApplication&, const std::string& /*identifier*/, std::function<void()> /*completionHandler*/) {}
};

// The application object: it makes the delegate of a class given by name,
// runs the life-cycle calls in the platform's order and keeps the
// application-wide switches (idle timer, status-bar style, multitasking).
//
// Background tasks: while the application is in the background, a task it
// began gets the background time budget on the main run loop's clock; when
// the budget is used up, the expiry handlers of the tasks still open run on
// the main thread, in the order the tasks were begun. Returning to the
// foreground stops the clock. Main thread.
class UIApplication {
public:
    enum class State { NotRunning, Active, Inactive, Background };
    // Posted after the delegate was told the application went to the background.
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    // Posted as the application stops being active on its way to the
    // background, and after the delegate was told it will terminate.
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";
    // Posted after the delegate was told the application will enter the
    // foreground, on each return from the background.
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    // Posted after the delegate was told the application became active (at
    // launch and on each return to the foreground).
    static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    // The system runs short of memory: every view controller whose view has
    // loaded is told (didReceiveMemoryWarning).
    static constexpr const char* kDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
    using BackgroundTaskIdentifier = uint64_t;
    static constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;
    // The platform's usual background time.
    static constexpr double kDefaultBackgroundTimeBudget = 30.0;
    // Options entry of an opened URL: the file is lent in place (a true value).
    static constexpr const char* kOpenURLOptionsOpenInPlaceKey = "UIApplicationOpenURLOptionsOpenInPlaceKey";

    static UIApplication& sharedApplication();

    using DelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
    static void registerDelegateClass(const std::string& className, DelegateFactory factory);
    // The current owner's delegate classes, kept apart from the application
    // object so that they outlive its restarts (declared by the
    // application's owner before the application).
    struct DelegateClasses;

    // Makes the delegate of the named class and launches it (did finish
    // launching, then did become active). False, logged, when no such class
    // is registered or the application already runs.
    bool launchWithDelegateClass(const std::string& className, const PlistValue::Dictionary& options = {});
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    State applicationState() const { return state_; }

    // Life-cycle events as the system sends them.
    void enterBackground();
    void enterForeground();
    void terminate();
    // The way out of a run: to the background, then terminated, with
    // isQuitting() true from the start, so that the delegate leaves to the
    // termination what it would otherwise do for a stay in the background.
    void quitInOrder();
    bool isQuitting() const { return quitting_; }
    bool openURLFromOutside(const std::string& url, const PlistValue::Dictionary& options = {});

    BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    size_t openBackgroundTaskCount() const { return backgroundTasks_.size(); }
    double backgroundTimeBudget() const { return budget_; }
    void setBackgroundTimeBudget(double seconds) { budget_ = seconds; }
    // Uses up the background time at once (the console's "expire").
    void expireBackgroundTime();

    bool isMultitaskingSupported() const { return multitasking_; }
    void setMultitaskingSupported(bool supported) { multitasking_ = supported; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    // Status-bar style: 0 default, 1 light content, 3 dark content.
    int64_t statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int64_t style) { statusBarStyle_ = style; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHiddenWithAnimation(bool hidden, bool /*animated*/) { statusBarHidden_ = hidden; }
    // The interface's orientation, which the status bar follows: until set,
    // landscape (right) for a screen wider than tall, else portrait.
    UIInterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientationAnimated(UIInterfaceOrientation orientation, bool /*animated*/) {
        statusBarOrientation_ = orientation;
    }

    // Remote-control events (lock screen, headset): while the application
    // receives them, an event sent by the system (a test) goes to the first
    // responder and up its chain to the first that takes remote control.
    void beginReceivingRemoteControlEvents() { receivingRemoteControl_ = true; }
    void endReceivingRemoteControlEvents() { receivingRemoteControl_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivingRemoteControl_; }
    // Answers whether a receiver took the event.
    bool sendRemoteControlEvent(const UIEvent& event);

    // URLs the application asked the system to open outside it, in order.
    bool openURL(const std::string& url);
    // Whether a link of a document or a page may be handed to the system:
    // web and mail addresses only (http, https, mailto). A file URL, a
    // relative path resolved to one, or any other scheme is never handed out.
    static bool isWebOrMailLink(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Whether some application takes URLs of the URL's scheme: https always,
    // other schemes only once registered (tests register them).
    bool canOpenURL(const std::string& url) const;
    void registerOpenableScheme(const std::string& scheme);

    // The system's review request: recorded (the console shows a notice).
    void requestReview() { ++reviewRequests_; }
    size_t reviewRequestCount() const { return reviewRequests_; }

    // The application asks to end its process at once with the status. The
    // executable installs the handler that ends it in order (as its quit
    // does); without a handler the request is only recorded.
    void setEndRequestHandler(std::function<void(int status)> handler) { endHandler_ = std::move(handler); }
    void requestEnd(int status);
    const std::vector<int>& endRequests() const { return endRequests_; }

    ~UIApplication();

private:
    UIApplication() = default;
    void scheduleExpiry();

    std::shared_ptr<UIApplicationDelegate> delegate_;
    State state_ = State::NotRunning;
    struct BackgroundTask {
        BackgroundTaskIdentifier identifier;
        std::function<void()> handler;
    };
    std::vector<BackgroundTask> backgroundTasks_;
    BackgroundTaskIdentifier nextTask_ = 1;
    std::shared_ptr<Timer> expiryTimer_;
    double budget_ = kDefaultBackgroundTimeBudget;
    bool multitasking_ = true;
    bool quitting_ = false;
    bool receivingRemoteControl_ = false;
    bool idleTimerDisabled_ = false;
    int64_t statusBarStyle_ = 0;
    bool statusBarHidden_ = false;
    std::optional<UIInterfaceOrientation> statusBarOrientation_;
    std::vector<std::string> openedURLs_;
    std::vector<std::string> openableSchemes_;
    size_t reviewRequests_ = 0;
    std::function<void(int)> endHandler_;
    std::vector<int> endRequests_;
};

}  // namespace platform
