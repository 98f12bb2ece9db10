#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class UIViewController;
}

// What a screen that offers the cloud services gives their sign-ins: its
// loading indicator, the controller a sign-in screen is shown over, how it
// opens a service's browser, and where it differs from the home menu. The
// services are named by their remembered-browser types (CMostRecentRecord,
// CServiceScreens::recordType). Main thread.
class CCloudSignInHost {
public:
    virtual ~CCloudSignInHost() = default;

    virtual void loadingViewShowAnimate(const std::string& text, bool animated) = 0;
    virtual void loadingViewHiddenWithAnimate(bool animated) = 0;
    // The controller over which the service's sign-in is shown.
    virtual std::shared_ptr<platform::UIViewController> signInBaseController(uint64_t recordType) = 0;
    // Opens the service's browser: the user is signed in. afterSignIn is true
    // when a Dropbox sign-in has just completed (the home menu then always
    // makes a new browser).
    virtual void openCloudBrowser(uint64_t recordType, bool afterSignIn) = 0;

    // Whether the service's row first checks the network (default: yes).
    virtual bool checksNetworkBeforeSignIn(uint64_t recordType) const {
        (void)recordType;
        return true;
    }
    // Whether the Box sign-in shows the loading indicator while it waits for
    // the connector to be ready and again before its sign-in screen (default:
    // no, the indicator is only hidden).
    virtual bool showsLoadingDuringBoxSignIn() const { return false; }
};

// What the cloud services' sign-ins share, for every screen that offers
// them (the home menu and the location picker): the network check, the
// missing-setting check, the wait for a connector to be ready, the
// observation of a sign-in completed in the system browser, and the browser
// opened once the user is signed in. A row's opener is its service's (the
// screen half of its module, CServiceScreens::open: Dropbox and Google sign in
// in the system browser, Box and OneDrive in a web sign-in screen). Failed
// and cancelled sign-ins stay silent but for Box's, which alerts unless the
// user closed the sheet. The host screen owns its flow. Main thread.
class CCloudSignInFlow : public std::enable_shared_from_this<CCloudSignInFlow> {
public:
    // The flows that observe the sign-ins' success, held by the current owner.
    struct SignInObservers;
    // The Box readiness wait: first look after this long, then every kBoxWaitSeconds.
    static constexpr double kBoxFirstWaitSeconds = 0.5;
    static constexpr double kBoxWaitSeconds = 1.0;

    static std::shared_ptr<CCloudSignInFlow> flowWithHost(std::weak_ptr<CCloudSignInHost> host);
    ~CCloudSignInFlow();
    CCloudSignInFlow(const CCloudSignInFlow&) = delete;
    CCloudSignInFlow& operator=(const CCloudSignInFlow&) = delete;

    // The opener of a service's row, by its remembered-browser type; a type
    // of no installed service does nothing.
    void openCloudService(uint64_t recordType);

    // The services' steps by their given names.
    // Dropbox: the browser when signed in, else the sign-in in the system
    // browser, whose success ("Notification_LoginDropbox") opens the
    // browser. Only the latest attempt of any screen observes the success.
    void openDropboxController();
    void pushDropboxAfterLogin();
    bool isObservingDropboxLogin() const { return isObservingSignIn(); }
    // Box: waits for the connector's start-up probe (one wait at a time),
    // then opens the browser or shows the sign-in.
    void openBoxController();
    void waitBoxReady();
    void startingBoxLogin();
    bool isWaitingForBox() const { return isWaiting(); }
    // Google Drive: the browser when authorised, else the authorisation
    // request in the system browser; its redirect comes back through the
    // incoming-URL handler.
    void openGoogleDriveController();
    // OneDrive: the browser when the application holds a client, else a
    // signed-in client asked for (its completion may come on any thread).
    void openSkyDriveController();

    // ---- What a service's sign-in steps use.
    std::shared_ptr<CCloudSignInHost> host() const { return host_.lock(); }
    // The network check, where the host makes it for the service: false
    // after an alert when the network cannot be reached.
    bool passesNetworkCheck(uint64_t recordType) const;
    // A sign-in cannot start without the service's client id setting: false
    // after an alert naming the missing setting, and nothing starts.
    bool passesClientIdCheck(uint64_t recordType) const;
    // Opens the service's browser on the host screen.
    void openBrowser(uint64_t recordType, bool afterSignIn);
    // Observes the notification that a sign-in in the system browser
    // succeeded, then runs signedIn. A sign-in that failed or was cancelled
    // posts nothing, so only the latest attempt of any screen observes it:
    // an earlier one of this flow or another's is dropped.
    void observeSignInSuccess(const std::string& notification, std::function<void(CCloudSignInFlow&)> signedIn);
    void stopObservingSignIn();
    bool isObservingSignIn() const;
    // A wait under way (one at a time): its next step runs after the delay,
    // replacing a step still pending; the flow's end cancels it.
    bool isWaiting() const { return waiting_; }
    void setWaiting(bool waiting) { waiting_ = waiting; }
    void performAfterDelay(double seconds, std::function<void(CCloudSignInFlow&)> step);
    // The loading indicator's title and the failed sign-in alert.
    static std::string loadingTitle();
    static void alertSignInFailed();

    struct Private {
        explicit Private() = default;
    };
    CCloudSignInFlow(Private, std::weak_ptr<CCloudSignInHost> host);

private:
    std::weak_ptr<CCloudSignInHost> host_;
    std::string observedNotification_;
    bool waiting_ = false;
    // Target of the pending wait step, so it can be cancelled.
    std::shared_ptr<int> waitToken_ = std::make_shared<int>(0);
};
