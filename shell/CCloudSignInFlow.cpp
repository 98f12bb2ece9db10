/*
 * Carries the steps that the cloud sign-ins have in common, between a host screen and the service
 * modules. A row's opener finds its service by record type and hands this flow to that service's
 * open function, which calls back here for the checks, the observation of success, delayed steps
 * and the browser. The host is held weakly, so each use of it has to allow for a screen that has
 * gone. The table of latest observers is shared by the flows of different screens, with one entry
 * per notification name, so a new attempt on one screen displaces an earlier one on another.
 */
#include "shell/CCloudSignInFlow.h"

#include <map>

#include "core/CMostRecentTouch.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/Bundle.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIAlertView.h"
#include "shell/CAlertViewManager.h"
#include "shell/CBoxService.h"
#include "shell/CDropboxService.h"
#include "shell/CServiceScreens.h"

// The flow whose sign-in attempt came last, of any screen, by the
// notification of that sign-in's success: the only one that observes it.
// Held by the current owner.
struct CCloudSignInFlow::SignInObservers {
    // The pointers are weak, so an entry does not keep its flow alive; the entry of a destroyed
    // flow locks to null and counts as no observer.
    std::map<std::string, std::weak_ptr<CCloudSignInFlow>> latest;
};

namespace {

std::string cloudSignInFlowLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }

void registerAlert(const char* titleKey, const char* messageKey) {
    auto alert = std::make_shared<platform::UIAlertView>(cloudSignInFlowLocalized(titleKey), cloudSignInFlowLocalized(messageKey),
                                                         std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                         cloudSignInFlowLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

std::map<std::string, std::weak_ptr<CCloudSignInFlow>>& latestObservers() {
    return platform::InstanceOwner::shared<CCloudSignInFlow::SignInObservers>()->latest;
}

}  // namespace

std::shared_ptr<CCloudSignInFlow> CCloudSignInFlow::flowWithHost(std::weak_ptr<CCloudSignInHost> host) {
    return std::make_shared<CCloudSignInFlow>(Private(), std::move(host));
}

CCloudSignInFlow::CCloudSignInFlow(Private, std::weak_ptr<CCloudSignInHost> host) : host_(std::move(host)) {}

CCloudSignInFlow::~CCloudSignInFlow() {
    // Both removals go by plain address, this and the token's, because weak pointers to the flow
    // have already expired when the destructor runs.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::RunLoop::main().cancelPreviousPerformRequests(waitToken_.get());
}

void CCloudSignInFlow::openCloudService(uint64_t recordType) {
    auto service = CServiceScreens::ofType(recordType);
    if (service && service->open) service->open(*this);
}

void CCloudSignInFlow::openDropboxController() { openCloudService(CMostRecentRecord::kTypeDropbox); }
void CCloudSignInFlow::pushDropboxAfterLogin() { CDropboxService::signedIn(*this); }
void CCloudSignInFlow::openBoxController() { openCloudService(CMostRecentRecord::kTypeBox); }
void CCloudSignInFlow::waitBoxReady() { CBoxService::waitReady(*this); }
void CCloudSignInFlow::startingBoxLogin() { CBoxService::startingLogin(*this); }
void CCloudSignInFlow::openGoogleDriveController() { openCloudService(CMostRecentRecord::kTypeGoogleDrive); }
void CCloudSignInFlow::openSkyDriveController() { openCloudService(CMostRecentRecord::kTypeOneDrive); }

bool CCloudSignInFlow::passesNetworkCheck(uint64_t recordType) const {
    auto host = host_.lock();
    // With the host gone the check passes and shows no alert, so an opener must test the host
    // itself. Reachability is asked for only when the host wants the check for this service.
    if (!host || !host->checksNetworkBeforeSignIn(recordType) || ReachabilityAutoChecker::isReachable()) return true;
    registerAlert("Alert_Title_Error_Key", "Alert_Reachability_Error_Key");
    return false;
}

bool CCloudSignInFlow::passesClientIdCheck(uint64_t recordType) const {
    auto service = CServiceScreens::ofType(recordType);
    // An unknown type, or a service that supplies no such function, counts as having nothing
    // missing. A value here therefore also proves that service is not null for the alert below.
    const auto missing = service && service->missingSetting ? service->missingSetting() : std::nullopt;
    if (!missing) return true;
    auto alert = std::make_shared<platform::UIAlertView>(
        cloudSignInFlowLocalized("Alert_Title_Warning_Key"),
        platform::Bundle::format(cloudSignInFlowLocalized("Alert_Message_Setting_Missing_Key"),
                                 service->settingServiceName.c_str(), missing->c_str()),
        std::weak_ptr<platform::UIAlertViewDelegate>(), cloudSignInFlowLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
    return false;
}

void CCloudSignInFlow::openBrowser(uint64_t recordType, bool afterSignIn) {
    if (auto host = host_.lock()) host->openCloudBrowser(recordType, afterSignIn);
}

void CCloudSignInFlow::observeSignInSuccess(const std::string& notification,
                                            std::function<void(CCloudSignInFlow&)> signedIn) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The first use of a name creates an empty entry, whose lock gives null. The reference stays
    // valid to the end of the method because map entries do not move.
    auto& latest = latestObservers()[notification];
    if (auto previous = latest.lock()) center.removeObserver(previous.get(), notification);
    center.removeObserver(this, notification);
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    center.addObserver(weakSelf, notification, [weakSelf, signedIn](const platform::Notification&) {
        // The lock keeps the flow alive while its step runs, and skips the step when the flow has
        // already gone.
        if (auto flow = weakSelf.lock()) signedIn(*flow);
    });
    latest = weakSelf;
    // Only the last name is kept, and it is the one stopObservingSignIn acts on.
    observedNotification_ = notification;
}

void CCloudSignInFlow::stopObservingSignIn() {
    if (observedNotification_.empty()) return;
    platform::NotificationCenter::defaultCenter().removeObserver(this, observedNotification_);
    auto& latest = latestObservers()[observedNotification_];
    // The entry is cleared only while it still points to this flow; a later attempt on another
    // screen may have taken it over, and that one must go on observing.
    if (latest.lock().get() == this) latest.reset();
}

bool CCloudSignInFlow::isObservingSignIn() const {
    return platform::NotificationCenter::defaultCenter().registrationCount(this) > 0;
}

void CCloudSignInFlow::performAfterDelay(double seconds, std::function<void(CCloudSignInFlow&)> step) {
    auto& loop = platform::RunLoop::main();
    // The token stands for this flow in the run loop, so cancelling by it leaves the steps of
    // other flows alone. If a step due in 1.0 s is still pending when a new one is scheduled, only
    // the new one runs. The waiting flag is not touched here; the service's steps set it.
    loop.cancelPreviousPerformRequests(waitToken_.get());
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    loop.performAfterDelay(waitToken_, seconds, [weakSelf, step = std::move(step)] {
        if (auto flow = weakSelf.lock()) step(*flow);
    });
}

std::string CCloudSignInFlow::loadingTitle() { return cloudSignInFlowLocalized("HUD_Title_Key"); }

void CCloudSignInFlow::alertSignInFailed() { registerAlert("Alert_Title_Warning_Key", "Alert_Message_Login_Failed_Key"); }
