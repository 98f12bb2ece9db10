/*
 * Runs an application's life cycle: it makes the delegate through a registered factory, moves the
 * state and tells first the delegate, then the notification observers. The exception is the
 * resign-active notification, which has no delegate call. Open background tasks share one expiry
 * timer, started in the background and stopped by a return to the foreground or by termination.
 * The rest routes remote-control events and incoming URLs and records requests made to the system.
 */
#include "platform/ui/UIApplication.h"

#include <algorithm>
#include <map>

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/TextUtils.h"
#include "platform/services/Timer.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

namespace platform {

struct UIApplication::DelegateClasses {
    std::map<std::string, DelegateFactory> classes;
};

UIApplication& UIApplication::sharedApplication() {
    // The constructor is private, so std::make_shared could not reach it; the lambda, being inside
    // a member, can.
    return *InstanceOwner::shared<UIApplication>([] { return std::shared_ptr<UIApplication>(new UIApplication()); });
}

void UIApplication::registerDelegateClass(const std::string& className, DelegateFactory factory) {
    // A second registration under the same name replaces the first.
    InstanceOwner::shared<DelegateClasses>()->classes[className] = std::move(factory);
}

bool UIApplication::launchWithDelegateClass(const std::string& className, const PlistValue::Dictionary& options) {
    if (state_ != State::NotRunning) {
        UILog::warn("the application is already running");
        return false;
    }
    DelegateFactory factory;
    if (auto registered = InstanceOwner::installed<DelegateClasses>()) {
        auto it = registered->classes.find(className);
        if (it != registered->classes.end()) factory = it->second;
    }
    // An unknown name, an empty factory and a factory that returns null all end in the same
    // refusal, with the state still NotRunning, so a launch can be tried again.
    auto made = factory ? factory() : nullptr;
    if (!made) {
        UILog::warn("no application delegate class named \"" + className + "\"");
        return false;
    }
    delegate_ = std::move(made);
    state_ = State::Inactive;
    // The local reference keeps the delegate alive through both calls, even if delegate_ is
    // replaced meanwhile.
    auto keep = delegate_;
    keep->applicationDidFinishLaunchingWithOptions(*this, options);
    state_ = State::Active;
    keep->applicationDidBecomeActive(*this);
    NotificationCenter::defaultCenter().postNotificationName(kDidBecomeActiveNotification);
    return true;
}

void UIApplication::enterBackground() {
    if (!delegate_) return;
    auto keep = delegate_;
    state_ = State::Inactive;
    NotificationCenter::defaultCenter().postNotificationName(kWillResignActiveNotification);
    // Set before the delegate is told, so that a task it begins inside the call sees Background
    // and starts the clock at once.
    state_ = State::Background;
    keep->applicationDidEnterBackground(*this);
    NotificationCenter::defaultCenter().postNotificationName(kDidEnterBackgroundNotification);
    // Covers tasks begun before the move to the background; it does nothing if the delegate's own
    // task already started the timer.
    scheduleExpiry();
}

void UIApplication::enterForeground() {
    if (!delegate_) return;
    // Tasks stay open when the clock stops; the next stay in the background gives them the full
    // budget again.
    if (expiryTimer_) expiryTimer_->invalidate();
    expiryTimer_.reset();
    auto keep = delegate_;
    state_ = State::Inactive;
    keep->applicationWillEnterForeground(*this);
    NotificationCenter::defaultCenter().postNotificationName(kWillEnterForegroundNotification);
    state_ = State::Active;
    keep->applicationDidBecomeActive(*this);
    NotificationCenter::defaultCenter().postNotificationName(kDidBecomeActiveNotification);
}

bool UIApplication::sendRemoteControlEvent(const UIEvent& event) {
    if (!receivingRemoteControl_) return false;
    // At each step the view is asked before its view controller, then the search moves to the
    // superview. A view without a controller gives a null pointer, for which dynamic_cast also
    // yields null.
    for (auto view = UIView::currentFirstResponder(); view; view = view->superview()) {
        if (auto* receiver = dynamic_cast<UIRemoteControlReceiver*>(view.get())) {
            receiver->remoteControlReceivedWithEvent(event);
            return true;
        }
        if (auto* receiver = dynamic_cast<UIRemoteControlReceiver*>(view->viewControllerPointer())) {
            auto keep = view->viewControllerPointer()->shared_from_this();
            receiver->remoteControlReceivedWithEvent(event);
            return true;
        }
    }
    return false;
}

void UIApplication::terminate() {
    if (!delegate_) return;
    if (expiryTimer_) expiryTimer_->invalidate();
    expiryTimer_.reset();
    auto keep = delegate_;
    keep->applicationWillTerminate(*this);
    NotificationCenter::defaultCenter().postNotificationName(kWillTerminateNotification);
    // Changed last, so the delegate and the observers still read the earlier state, which is
    // Background when quitInOrder leads here.
    state_ = State::NotRunning;
}

void UIApplication::quitInOrder() {
    quitting_ = true;
    // This may start the expiry timer for open tasks; terminate() then stops it, so their handlers
    // do not run because of the quit.
    enterBackground();
    terminate();
    quitting_ = false;
}

bool UIApplication::openURLFromOutside(const std::string& url, const PlistValue::Dictionary& options) {
    if (!delegate_) return false;
    auto keep = delegate_;
    return keep->applicationOpenURLOptions(*this, url, options);
}

UIApplication::BackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
    // Counting starts at 1, which keeps 0 free for kBackgroundTaskInvalid.
    const BackgroundTaskIdentifier identifier = nextTask_++;
    backgroundTasks_.push_back({identifier, std::move(handler)});
    // A task begun while the clock runs gets only what is left: with a budget of 30 seconds, one
    // begun 20 seconds after the timer started has 10.
    if (state_ == State::Background) scheduleExpiry();
    return identifier;
}

void UIApplication::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    // An unknown identifier removes nothing. The timer is not stopped here; if it fires with no
    // task open, no handler is called.
    std::erase_if(backgroundTasks_, [identifier](const BackgroundTask& t) { return t.identifier == identifier; });
}

void UIApplication::scheduleExpiry() {
    if (backgroundTasks_.empty() || (expiryTimer_ && expiryTimer_->isValid())) return;
    expiryTimer_ = Timer::scheduledTimer(budget_, false, [this](Timer&) { expireBackgroundTime(); });
}

void UIApplication::expireBackgroundTime() {
    // Expiry can also be asked for directly, with the timer still pending. Resetting it first lets
    // a handler that begins a new task start a new clock.
    if (expiryTimer_) expiryTimer_->invalidate();
    expiryTimer_.reset();
    // The time is up for every open task: each expiry handler runs once,
    // whether or not it ends its task.
    auto expired = std::move(backgroundTasks_);
    // The handlers run from the local list, so they may begin or end tasks without disturbing the
    // loop.
    backgroundTasks_.clear();
    for (auto& task : expired) {
        if (task.handler) task.handler();
    }
}

bool UIApplication::openURL(const std::string& url) {
    if (url.empty()) return false;
    openedURLs_.push_back(url);
    return true;
}

bool UIApplication::isWebOrMailLink(const std::string& url) {
    return TextUtils::isOneOf(TextUtils::urlScheme(url), {"http", "https", "mailto"});
}

bool UIApplication::canOpenURL(const std::string& url) const {
    const size_t colon = url.find(':');
    // Without a colon, or with nothing before it, there is no scheme to look up.
    if (colon == std::string::npos || colon == 0) return false;
    const std::string scheme = TextUtils::asciiLowercase(url.substr(0, colon));
    if (scheme == "https") return true;
    return std::find(openableSchemes_.begin(), openableSchemes_.end(), scheme) != openableSchemes_.end();
}

void UIApplication::registerOpenableScheme(const std::string& scheme) {
    // Stored in lower case because canOpenURL lowers the URL's scheme before comparing.
    openableSchemes_.push_back(TextUtils::asciiLowercase(scheme));
}

void UIApplication::requestEnd(int status) {
    // Recorded before the handler runs, since the handler may end the process.
    endRequests_.push_back(status);
    if (endHandler_) endHandler_(status);
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const {
    if (statusBarOrientation_) return *statusBarOrientation_;
    const auto& device = Device::currentDevice();
    // A square screen counts as portrait; 1024 by 768 gives LandscapeRight.
    return device.screenWidth() > device.screenHeight() ? UIInterfaceOrientation::LandscapeRight
                                                        : UIInterfaceOrientation::Portrait;
}

UIApplication::~UIApplication() {
    // The expiry timer calls back into this application.
    if (expiryTimer_) expiryTimer_->invalidate();
}

}  // namespace platform
