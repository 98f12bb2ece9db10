/*
 * Describes Dropbox to the rest of the application and drives its sign-in. The module joins the
 * connector's own description with a table of screen data and functions, through which
 * CCloudSignInFlow reaches the opener without naming the service. The opener shows the browser at
 * once or starts a sign-in, whose success notification leads to signedIn and from there to the
 * browser. The launch step stores the client id that the missing-setting check reads, so it
 * belongs before any sign-in.
 */
#include "shell/CDropboxService.h"

#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "shell/CAppConfiguration.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/CServiceScreens.h"
#include "shell/CSettingViewController.h"

CServiceModule CDropboxService::serviceModule() {
    auto screens = std::make_shared<CServiceScreens>();
    screens->recordType = kRecordType;
    screens->placeNumber = 9;
    screens->titleKey = "Dropbox_Titel_Key";
    screens->iconName = "dropbox";
    screens->signOutAlertTag = CSettingViewController::kTagSignOutDropbox;
    screens->signOutMessageKey = "Alert_Message_DropBox_Logout";
    // The picker opens the sign-in without the network check, and keeps no
    // browser of it.
    screens->pickerChecksNetwork = false;
    screens->pickerKeepsBrowser = false;
    screens->helpText =
        "  QUILLMERE_DROPBOX_APP_KEY    Dropbox sign-in; QUILLMERE_DROPBOX_API_BASE,\n"
        "                               _CONTENT_BASE, _AUTHORIZE_BASE its addresses\n";
    // Holding a rest client is what counts as signed in; the opener makes the same test.
    screens->isSignedIn = [] { return CDropboxWrapper::shareDropBox()->restClient() != nullptr; };
    screens->hasTransferTask = [] { return CDropboxWrapper::shareDropBox()->hasTransferTask(); };
    screens->signOut = [](std::function<void()> done) {
        CDropboxWrapper::shareDropBox()->logOut();
        done();
    };
    screens->settingServiceName = "Dropbox";
    screens->missingSetting = []() -> std::optional<std::string> {
        // Read at each call and not when the module is built, so a key stored later by launch is
        // seen.
        if (CDropboxClient::shared().settings().clientId.empty()) return "QUILLMERE_DROPBOX_APP_KEY";
        return std::nullopt;
    };
    screens->open = &CDropboxService::open;
    screens->launch = &CDropboxService::launch;
    screens->openURL = [](const std::string& url) { return CDropboxWrapper::shareDropBox()->handleOpenURL(url); };
    auto module = CDropboxWrapper::serviceModule();
    module.screens = std::move(screens);
    return module;
}

void CDropboxService::open(CCloudSignInFlow& flow) {
    auto host = flow.host();
    // The host is tested first because the network check passes when the host has gone.
    if (!host || !flow.passesNetworkCheck(kRecordType)) return;
    auto dropbox = CDropboxWrapper::shareDropBox();
    if (dropbox->restClient()) {
        host->openCloudBrowser(kRecordType, false);
        return;
    }
    // Checked only after the signed-in case, so a user who already has a client reaches the
    // browser even without the setting.
    if (!flow.passesClientIdCheck(kRecordType)) return;
    // The observation starts before the login, so a success posted while the login call is still
    // running is not missed.
    flow.observeSignInSuccess(CDropboxWrapper::kNotificationLoginDropbox, &CDropboxService::signedIn);
    dropbox->loginFromController(host->signInBaseController(kRecordType));
}

void CDropboxService::signedIn(CCloudSignInFlow& flow) {
    // Ends the observation first, so that a later post of the same notification does not open the
    // browser again.
    flow.stopObservingSignIn();
    flow.openBrowser(kRecordType, true);
}

void CDropboxService::launch(const CAppConfiguration& configuration) {
    auto settings = CDropboxClient::shared().settings();
    // An absent key becomes an empty id, which the missing-setting check reports. The settings are
    // edited as a copy and put back whole.
    settings.clientId = configuration.dropboxAppKey.value_or("");
    CDropboxClient::readAddressesFromEnvironment(settings);
    CDropboxClient::shared().setSettings(settings);
    CDropboxWrapper::shareDropBox();
}
