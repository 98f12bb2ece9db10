/*
 * Connects OneDrive to the shell: one function attaches a table of texts and callbacks to the
 * connector's module, the other runs when the user opens the service. Opening goes straight to the
 * cloud browser while the connector holds a client. Otherwise the client id is checked, the
 * loading view appears and COneDriveClientFactory is asked for a client. Its answer is carried
 * over to the main thread, where the client is stored before the browser opens.
 */
#include "shell/COneDriveService.h"

#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "platform/services/RunLoop.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/COneDriveClientFactory.h"
#include "shell/CServiceScreens.h"
#include "shell/CSettingViewController.h"

CServiceModule COneDriveService::serviceModule() {
    auto screens = std::make_shared<CServiceScreens>();
    screens->recordType = kRecordType;
    screens->placeNumber = 12;
    screens->titleKey = "SkyDrive_Titel_Key";
    screens->iconName = "skydrive";
    screens->signOutAlertTag = CSettingViewController::kTagSignOutSkyDrive;
    screens->signOutMessageKey = "Alert_Message_SkyDrive_Logout_Key";
    screens->helpText =
        "  QUILLMERE_ONEDRIVE_APP_ID    OneDrive sign-in; QUILLMERE_ONEDRIVE_API_BASE,\n"
        "                               _TOKEN_URL, _AUTHORIZE_URL its addresses\n";
    screens->isSignedIn = [] { return CSkyDriveWrapper::shareSkyDrive()->isLoggedIn(); };
    screens->hasTransferTask = [] { return CSkyDriveWrapper::shareSkyDrive()->hasTransferTask(); };
    // done runs in the same call, as soon as logout returns, so the caller's continuation has
    // finished before signOut itself returns.
    screens->signOut = [](std::function<void()> done) {
        CSkyDriveWrapper::shareSkyDrive()->logout();
        done();
    };
    screens->settingServiceName = "OneDrive";
    screens->missingSetting = []() -> std::optional<std::string> {
        if (COneDriveClient::shared().settings().clientId.empty()) return "QUILLMERE_ONEDRIVE_APP_ID";
        return std::nullopt;
    };
    screens->open = &COneDriveService::open;
    // The addresses where the environment names others; the connector exists
    // before the tasks of an earlier run come back.
    screens->launch = [](const CAppConfiguration&) {
        // A copy of the current settings is changed and written back whole, so fields the reader
        // leaves alone keep their values.
        auto oneDrive = COneDriveClient::shared().settings();
        COneDriveClient::readAddressesFromEnvironment(oneDrive);
        COneDriveClient::shared().setSettings(oneDrive);
        CSkyDriveWrapper::shareSkyDrive();
    };
    // Its sign-in screen may have been among the screens closed.
    screens->presentedScreensDropped = [] { CSkyDriveWrapper::cleanupSkyDriveHandler(); };
    auto module = CSkyDriveWrapper::serviceModule();
    module.screens = std::move(screens);
    return module;
}

void COneDriveService::open(CCloudSignInFlow& flow) {
    auto host = flow.host();
    if (!host || !flow.passesNetworkCheck(kRecordType)) return;
    if (CSkyDriveWrapper::odClient()) {
        host->openCloudBrowser(kRecordType, false);
        return;
    }
    // Asked only after the held client: the id matters for a new sign-in, not for a session that
    // already exists.
    if (!flow.passesClientIdCheck(kRecordType)) return;
    host->loadingViewShowAnimate(CCloudSignInFlow::loadingTitle(), true);
    // Weak, because the sign-in page may outlive the flow; the completion then touches no screen.
    std::weak_ptr<CCloudSignInFlow> weakFlow = flow.weak_from_this();
    COneDriveClientFactory::signedInClient(
        {}, {COneDriveClientFactory::kScopeReadWrite}, host->signInBaseController(kRecordType),
        [weakFlow](COneDriveClient* client) {
            // Any thread: every effect happens on the main thread.
            platform::RunLoop::main().post([weakFlow, client] {
                auto signInFlow = weakFlow.lock();
                auto host = signInFlow ? signInFlow->host() : nullptr;
                // Hidden before the client is tested, so that a cancelled or failed sign-in takes
                // the loading view away too.
                if (host) host->loadingViewHiddenWithAnimate(true);
                if (!client) return;
                // Stored even when the host is gone, so a sign-in that outlives its screen is not
                // lost.
                CSkyDriveWrapper::setOdClient(client);
                if (host) host->openCloudBrowser(kRecordType, false);
            });
        });
}
