/*
 * Describes Box to the shell through closures over the shared wrapper, and runs the path from a
 * tap on the row to the browser or the sign-in. A tap enters at open, which goes straight to
 * startingLogin when the wrapper is ready and otherwise schedules waitReady. That step repeats
 * itself by delay and then goes on to startingLogin. The flow's waiting flag spans the whole wait
 * and keeps a second tap from starting another.
 */
#include "shell/CBoxService.h"

#include "connectors/Box/CBoxClient.h"
#include "connectors/Box/CBoxWrapper.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/CServiceScreens.h"
#include "shell/CSettingViewController.h"

// Each call makes a new screens object. Its closures fetch the shared wrapper when they run, so
// they report the state of that moment and not of the time the module was built.
CServiceModule CBoxService::serviceModule() {
    auto screens = std::make_shared<CServiceScreens>();
    screens->recordType = kRecordType;
    screens->placeNumber = 10;
    screens->titleKey = "Box_Titel_Key";
    screens->iconName = "box";
    screens->signOutAlertTag = CSettingViewController::kTagSignOutBox;
    screens->signOutMessageKey = "Alert_Message_Box_Logout_Key";
    screens->helpText =
        "  QUILLMERE_BOX_CLIENT_ID, QUILLMERE_BOX_CLIENT_SECRET  Box sign-in;\n"
        "                               QUILLMERE_BOX_API_BASE, _UPLOAD_BASE,\n"
        "                               _AUTHORIZE_BASE, _REDIRECT_URI its addresses\n";
    screens->isSignedIn = [] { return CBoxWrapper::shareBox()->isLoggedIn(); };
    screens->hasTransferTask = [] { return CBoxWrapper::shareBox()->hasTransferTask(); };
    // The caller's function runs whether or not the logout reports an error. It must not be empty,
    // since calling an empty std::function throws.
    screens->signOut = [](std::function<void()> done) {
        CBoxWrapper::shareBox()->logoutWithCompleteHandler(
            [done = std::move(done)](const std::optional<CBoxWrapper::SignInError>&) { done(); });
    };
    screens->settingServiceName = "Box";
    // Names the first setting that is missing: with both empty the answer is the client id, and
    // the secret is named only once the id is there. No value means both are set.
    screens->missingSetting = []() -> std::optional<std::string> {
        const auto box = CBoxClient::shared().settings();
        if (box.clientId.empty()) return "QUILLMERE_BOX_CLIENT_ID";
        if (box.clientSecret.empty()) return "QUILLMERE_BOX_CLIENT_SECRET";
        return std::nullopt;
    };
    screens->open = &CBoxService::open;
    // The client id and secret of this run, then the upload copies older
    // versions left behind.
    screens->launch = [](const CAppConfiguration&) { CBoxWrapper::setUpAtLaunch(); };
    auto module = CBoxWrapper::serviceModule();
    module.screens = std::move(screens);
    return module;
}

void CBoxService::open(CCloudSignInFlow& flow) {
    auto host = flow.host();
    if (!host || !flow.passesNetworkCheck(kRecordType)) return;
    // A wait under way goes on; a second tap starts no second one.
    if (flow.isWaiting()) return;
    // Only a signed-out user needs the client id, so an existing sign-in goes on without this
    // check.
    if (!CBoxWrapper::shareBox()->isLoggedIn() && !flow.passesClientIdCheck(kRecordType)) return;
    if (CBoxWrapper::shareBox()->sdkInitialAuthorizeRequestReady()) {
        startingLogin(flow);
        return;
    }
    // Set before the delay is scheduled, so a tap during the first wait already finds it.
    flow.setWaiting(true);
    if (host->showsLoadingDuringBoxSignIn()) host->loadingViewShowAnimate(CCloudSignInFlow::loadingTitle(), true);
    flow.performAfterDelay(CCloudSignInFlow::kBoxFirstWaitSeconds, &CBoxService::waitReady);
}

// Runs after a delay, so it asks the wrapper afresh and schedules itself again while the answer is
// no.
void CBoxService::waitReady(CCloudSignInFlow& flow) {
    if (!CBoxWrapper::shareBox()->sdkInitialAuthorizeRequestReady()) {
        flow.setWaiting(true);
        flow.performAfterDelay(CCloudSignInFlow::kBoxWaitSeconds, &CBoxService::waitReady);
        return;
    }
    // Cleared before the host is looked at, so the flag does not stay set when the screen has gone
    // in the meantime.
    flow.setWaiting(false);
    if (auto host = flow.host()) host->loadingViewHiddenWithAnimate(true);
    startingLogin(flow);
}

// Reached directly or after a wait, so the host and the sign-in state are both read again here.
void CBoxService::startingLogin(CCloudSignInFlow& flow) {
    auto host = flow.host();
    if (!host) return;
    auto box = CBoxWrapper::shareBox();
    if (box->isLoggedIn()) {
        host->openCloudBrowser(kRecordType, false);
        return;
    }
    if (host->showsLoadingDuringBoxSignIn()) host->loadingViewShowAnimate(CCloudSignInFlow::loadingTitle(), true);
    // The completion holds the flow weakly, so a pending sign-in does not keep it alive; if the
    // flow or its host is gone, the result is dropped.
    std::weak_ptr<CCloudSignInFlow> weakFlow = flow.weak_from_this();
    box->loginWithViewControllerCompleteHandler(
        host->signInBaseController(kRecordType), [weakFlow](const std::optional<CBoxWrapper::SignInError>& error) {
            auto flow = weakFlow.lock();
            auto host = flow ? flow->host() : nullptr;
            if (!host) return;
            // The loading view goes first, as success, closing the sheet and failure all have to
            // end it.
            host->loadingViewHiddenWithAnimate(true);
            if (!error) {
                host->openCloudBrowser(kRecordType, false);
                return;
            }
            // The user closed the sign-in sheet: nothing to say.
            if (error->code == CBoxWrapper::kErrorUserClosed) return;
            CCloudSignInFlow::alertSignInFailed();
        });
}
