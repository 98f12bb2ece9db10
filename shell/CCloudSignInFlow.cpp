#include "shell/CCloudSignInFlow.h"

#include "connectors/Box/CBoxClient.h"
#include "connectors/Box/CBoxWrapper.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "core/CMostRecentTouch.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/Bundle.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "shell/CAlertViewManager.h"
#include "shell/CGoogleAuthorizationFlow.h"
#include "shell/COneDriveClientFactory.h"
#include "shell/COpenURLHandler.h"

namespace {

std::string cloudSignInFlowLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }

void registerAlert(const char* titleKey, const char* messageKey) {
    auto alert = std::make_shared<platform::UIAlertView>(cloudSignInFlowLocalized(titleKey), cloudSignInFlowLocalized(messageKey),
                                                         std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                         cloudSignInFlowLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// The flow whose Dropbox attempt came last, of any screen: the only one
// that observes the sign-in's success.
std::weak_ptr<CCloudSignInFlow>& dropboxObserver() {
    static std::weak_ptr<CCloudSignInFlow> flow;
    return flow;
}

}  // namespace

std::shared_ptr<CCloudSignInFlow> CCloudSignInFlow::flowWithHost(std::weak_ptr<CCloudSignInHost> host) {
    return std::make_shared<CCloudSignInFlow>(Private(), std::move(host));
}

CCloudSignInFlow::CCloudSignInFlow(Private, std::weak_ptr<CCloudSignInHost> host) : host_(std::move(host)) {}

CCloudSignInFlow::~CCloudSignInFlow() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::RunLoop::main().cancelPreviousPerformRequests(boxWaitToken_.get());
}

void CCloudSignInFlow::openCloudService(uint64_t recordType) {
    switch (recordType) {
    case CMostRecentRecord::kTypeDropbox: openDropboxController(); break;
    case CMostRecentRecord::kTypeBox: openBoxController(); break;
    case CMostRecentRecord::kTypeGoogleDrive: openGoogleDriveController(); break;
    case CMostRecentRecord::kTypeOneDrive: openSkyDriveController(); break;
    default: break;
    }
}

bool CCloudSignInFlow::passesNetworkCheck(uint64_t recordType) const {
    auto host = host_.lock();
    if (!host || !host->checksNetworkBeforeSignIn(recordType) || ReachabilityAutoChecker::isReachable()) return true;
    registerAlert("Alert_Title_Error_Key", "Alert_Reachability_Error_Key");
    return false;
}

bool CCloudSignInFlow::passesClientIdCheck(uint64_t recordType) const {
    const char* service = nullptr;
    const char* setting = nullptr;
    bool missing = false;
    switch (recordType) {
    case CMostRecentRecord::kTypeDropbox:
        service = "Dropbox";
        setting = "QUILLMERE_DROPBOX_APP_KEY";
        missing = CDropboxClient::shared().settings().clientId.empty();
        break;
    case CMostRecentRecord::kTypeBox: {
        service = "Box";
        setting = "QUILLMERE_BOX_CLIENT_ID";
        const auto box = CBoxClient::shared().settings();
        missing = box.clientId.empty() || box.clientSecret.empty();
        if (missing && !box.clientId.empty()) setting = "QUILLMERE_BOX_CLIENT_SECRET";
        break;
    }
    case CMostRecentRecord::kTypeGoogleDrive:
        service = "Google Drive";
        setting = "QUILLMERE_GOOGLE_CLIENT_ID";
        missing = !CGoogleAuthorizationFlow::isClientId(CGoogleDriveClient::shared().settings().clientId);
        break;
    case CMostRecentRecord::kTypeOneDrive:
        service = "OneDrive";
        setting = "QUILLMERE_ONEDRIVE_APP_ID";
        missing = COneDriveClient::shared().settings().clientId.empty();
        break;
    default: return true;
    }
    if (!missing) return true;
    auto alert = std::make_shared<platform::UIAlertView>(
        cloudSignInFlowLocalized("Alert_Title_Warning_Key"),
        platform::Bundle::format(cloudSignInFlowLocalized("Alert_Message_Setting_Missing_Key"), service, setting),
        std::weak_ptr<platform::UIAlertViewDelegate>(), cloudSignInFlowLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
    return false;
}

// ---- Dropbox

void CCloudSignInFlow::openDropboxController() {
    auto host = host_.lock();
    if (!host || !passesNetworkCheck(CMostRecentRecord::kTypeDropbox)) return;
    auto dropbox = CDropboxWrapper::shareDropBox();
    if (dropbox->restClient()) {
        host->openCloudBrowser(CMostRecentRecord::kTypeDropbox, false);
        return;
    }
    if (!passesClientIdCheck(CMostRecentRecord::kTypeDropbox)) return;
    // A sign-in that failed or was cancelled posts nothing, so its
    // observation would stay and a later success would open a browser for
    // each attempt. Only this attempt observes: its own earlier one and any
    // other screen's are dropped first.
    auto& center = platform::NotificationCenter::defaultCenter();
    if (auto previous = dropboxObserver().lock()) {
        center.removeObserver(previous.get(), CDropboxWrapper::kNotificationLoginDropbox);
    }
    center.removeObserver(this, CDropboxWrapper::kNotificationLoginDropbox);
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    center.addObserver(weakSelf, CDropboxWrapper::kNotificationLoginDropbox, [weakSelf](const platform::Notification&) {
        if (auto flow = weakSelf.lock()) flow->pushDropboxAfterLogin();
    });
    dropboxObserver() = weakSelf;
    CDropboxWrapper::setURLOpener(
        [](const std::string& url) { platform::UIApplication::sharedApplication().openURL(url); });
    dropbox->loginFromController(host->signInBaseController(CMostRecentRecord::kTypeDropbox));
}

void CCloudSignInFlow::pushDropboxAfterLogin() {
    stopObservingDropboxLogin();
    if (auto host = host_.lock()) host->openCloudBrowser(CMostRecentRecord::kTypeDropbox, true);
}

bool CCloudSignInFlow::isObservingDropboxLogin() const {
    return platform::NotificationCenter::defaultCenter().registrationCount(this) > 0;
}

void CCloudSignInFlow::stopObservingDropboxLogin() {
    platform::NotificationCenter::defaultCenter().removeObserver(this, CDropboxWrapper::kNotificationLoginDropbox);
    if (dropboxObserver().lock().get() == this) dropboxObserver().reset();
}

// ---- Box

void CCloudSignInFlow::openBoxController() {
    auto host = host_.lock();
    if (!host || !passesNetworkCheck(CMostRecentRecord::kTypeBox)) return;
    // A wait under way goes on; a second tap starts no second one.
    if (waitingForBox_) return;
    if (!CBoxWrapper::shareBox()->isLoggedIn() && !passesClientIdCheck(CMostRecentRecord::kTypeBox)) return;
    if (CBoxWrapper::shareBox()->sdkInitialAuthorizeRequestReady()) {
        startingBoxLogin();
        return;
    }
    waitingForBox_ = true;
    if (host->showsLoadingDuringBoxSignIn()) host->loadingViewShowAnimate(cloudSignInFlowLocalized("HUD_Title_Key"), true);
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    platform::RunLoop::main().performAfterDelay(boxWaitToken_, kBoxFirstWaitSeconds, [weakSelf] {
        if (auto flow = weakSelf.lock()) flow->waitBoxReady();
    });
}

void CCloudSignInFlow::waitBoxReady() {
    if (!CBoxWrapper::shareBox()->sdkInitialAuthorizeRequestReady()) {
        waitingForBox_ = true;
        cancelBoxWait();
        std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
        platform::RunLoop::main().performAfterDelay(boxWaitToken_, kBoxWaitSeconds, [weakSelf] {
            if (auto flow = weakSelf.lock()) flow->waitBoxReady();
        });
        return;
    }
    waitingForBox_ = false;
    if (auto host = host_.lock()) host->loadingViewHiddenWithAnimate(true);
    startingBoxLogin();
}

void CCloudSignInFlow::cancelBoxWait() { platform::RunLoop::main().cancelPreviousPerformRequests(boxWaitToken_.get()); }

void CCloudSignInFlow::startingBoxLogin() {
    auto host = host_.lock();
    if (!host) return;
    auto box = CBoxWrapper::shareBox();
    if (box->isLoggedIn()) {
        host->openCloudBrowser(CMostRecentRecord::kTypeBox, false);
        return;
    }
    if (host->showsLoadingDuringBoxSignIn()) host->loadingViewShowAnimate(cloudSignInFlowLocalized("HUD_Title_Key"), true);
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    box->loginWithViewControllerCompleteHandler(
        host->signInBaseController(CMostRecentRecord::kTypeBox),
        [weakSelf](const std::optional<CBoxWrapper::SignInError>& error) {
            auto flow = weakSelf.lock();
            auto host = flow ? flow->host_.lock() : nullptr;
            if (!host) return;
            host->loadingViewHiddenWithAnimate(true);
            if (!error) {
                host->openCloudBrowser(CMostRecentRecord::kTypeBox, false);
                return;
            }
            // The user closed the sign-in sheet: nothing to say.
            if (error->code == CBoxWrapper::kErrorUserClosed) return;
            registerAlert("Alert_Title_Warning_Key", "Alert_Message_Login_Failed_Key");
        });
}

// ---- Google Drive

void CCloudSignInFlow::openGoogleDriveController() {
    auto host = host_.lock();
    if (!host || !passesNetworkCheck(CMostRecentRecord::kTypeGoogleDrive)) return;
    if (CGoogleDriveWrapper::shareGoogleDrive()->isAuthorized()) {
        host->openCloudBrowser(CMostRecentRecord::kTypeGoogleDrive, false);
        return;
    }
    if (!passesClientIdCheck(CMostRecentRecord::kTypeGoogleDrive)) return;
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    auto request = CGoogleAuthorizationFlow::presentAuthorizationRequest([weakSelf](bool authorized) {
        if (!authorized) {
            // Refused, cancelled or the code not traded: signed out.
            CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(std::nullopt);
            return;
        }
        auto flow = weakSelf.lock();
        if (auto host = flow ? flow->host_.lock() : nullptr) {
            host->openCloudBrowser(CMostRecentRecord::kTypeGoogleDrive, false);
        }
    });
    if (!request) platform::UILog::warn("Google sign-in not started");
    // The redirect resumes this request; an earlier one waits no longer.
    COpenURLHandler::setCurrentAuthorizationFlow(request);
}

// ---- OneDrive

void CCloudSignInFlow::openSkyDriveController() {
    auto host = host_.lock();
    if (!host || !passesNetworkCheck(CMostRecentRecord::kTypeOneDrive)) return;
    if (CSkyDriveWrapper::odClient()) {
        host->openCloudBrowser(CMostRecentRecord::kTypeOneDrive, false);
        return;
    }
    if (!passesClientIdCheck(CMostRecentRecord::kTypeOneDrive)) return;
    host->loadingViewShowAnimate(cloudSignInFlowLocalized("HUD_Title_Key"), true);
    std::weak_ptr<CCloudSignInFlow> weakSelf = weak_from_this();
    COneDriveClientFactory::signedInClient(
        {}, {COneDriveClientFactory::kScopeReadWrite}, host->signInBaseController(CMostRecentRecord::kTypeOneDrive),
        [weakSelf](COneDriveClient* client) {
            // Any thread: every effect happens on the main thread.
            platform::RunLoop::main().post([weakSelf, client] {
                auto flow = weakSelf.lock();
                auto host = flow ? flow->host_.lock() : nullptr;
                if (host) host->loadingViewHiddenWithAnimate(true);
                if (!client) return;
                CSkyDriveWrapper::setOdClient(client);
                if (host) host->openCloudBrowser(CMostRecentRecord::kTypeOneDrive, false);
            });
        });
}
