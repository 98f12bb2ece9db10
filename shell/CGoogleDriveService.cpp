/*
 * Ties the Google Drive connector to the application's screens. serviceModule takes the wrapper's
 * module and fills its screen half with texts and callbacks; the launch callback sets the client
 * id and addresses that a later sign-in reads. open sends an authorised account straight to the
 * cloud browser and otherwise starts an authorisation request, whose outcome comes back through a
 * callback.
 */
#include "shell/CGoogleDriveService.h"

#include <cstdlib>

#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "platform/ui/UILog.h"
#include "shell/CAppConfiguration.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/CGoogleAuthorizationFlow.h"
#include "shell/COpenURLHandler.h"
#include "shell/CServiceScreens.h"
#include "shell/CSettingViewController.h"

CServiceModule CGoogleDriveService::serviceModule() {
    auto screens = std::make_shared<CServiceScreens>();
    screens->recordType = kRecordType;
    screens->placeNumber = 11;
    screens->titleKey = "Google_Drive_Title_Key";
    screens->iconName = "google_drive";
    screens->signOutAlertTag = CSettingViewController::kTagSignOutGoogleDrive;
    screens->signOutMessageKey = "Alert_Message_GoogleDrive_Logout_Key";
    screens->rowsAfterScreenChecks = true;
    screens->helpText =
        "  QUILLMERE_GOOGLE_CLIENT_ID   Google Drive sign-in; QUILLMERE_GOOGLE_API_BASE,\n"
        "                               _TOKEN_URL, _AUTHORIZE_URL its addresses\n";
    screens->isSignedIn = [] { return CGoogleDriveWrapper::shareGoogleDrive()->isAuthorized(); };
    screens->hasTransferTask = [] { return CGoogleDriveWrapper::shareGoogleDrive()->hasTransferTask(); };
    screens->signOut = [](std::function<void()> done) {
        CGoogleDriveWrapper::shareGoogleDrive()->logout();
        done();
    };
    screens->settingServiceName = "Google Drive";
    // isClientId is the test redirectURIForClientId applies too, so an id accepted here also
    // yields a redirect address.
    screens->missingSetting = []() -> std::optional<std::string> {
        if (CGoogleAuthorizationFlow::isClientId(CGoogleDriveClient::shared().settings().clientId)) return std::nullopt;
        return "QUILLMERE_GOOGLE_CLIENT_ID";
    };
    screens->open = &CGoogleDriveService::open;
    // The client id of this run, and the addresses where the environment
    // names others.
    screens->launch = [](const CAppConfiguration& configuration) {
        // Works on a copy of the current settings, so what neither the configuration nor the
        // environment names keeps its value. The changes take effect only with setSettings.
        auto google = CGoogleDriveClient::shared().settings();
        if (configuration.googleClientId) google.clientId = *configuration.googleClientId;
        CGoogleDriveClient::readAddressesFromEnvironment(google);
        CGoogleDriveClient::shared().setSettings(google);
        // A variable that is set but empty counts as not set and leaves the sign-in address as it
        // was.
        if (const char* authorize = std::getenv("QUILLMERE_GOOGLE_AUTHORIZE_URL"); authorize && *authorize) {
            CGoogleAuthorizationFlow::setAuthorizeURL(authorize);
        }
    };
    auto module = CGoogleDriveWrapper::serviceModule();
    module.screens = std::move(screens);
    return module;
}

void CGoogleDriveService::open(CCloudSignInFlow& flow) {
    auto host = flow.host();
    if (!host || !flow.passesNetworkCheck(kRecordType)) return;
    // Tested ahead of the client id, which is needed only to start a new sign-in.
    if (CGoogleDriveWrapper::shareGoogleDrive()->isAuthorized()) {
        host->openCloudBrowser(kRecordType, false);
        return;
    }
    if (!flow.passesClientIdCheck(kRecordType)) return;
    // The user may be away in the system browser for a long time. The weak pointer lets the
    // sign-in flow go meanwhile; a late success then simply opens no screen.
    std::weak_ptr<CCloudSignInFlow> weakFlow = flow.weak_from_this();
    auto request = CGoogleAuthorizationFlow::presentAuthorizationRequest([weakFlow](bool authorized) {
        if (!authorized) {
            // Refused, cancelled or the code not traded: signed out.
            CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(std::nullopt);
            return;
        }
        if (auto signInFlow = weakFlow.lock()) signInFlow->openBrowser(kRecordType, false);
    });
    // Without a request the callback above does not run. The null pointer is still passed on
    // below, in place of any earlier request.
    if (!request) platform::UILog::warn("Google sign-in not started");
    // The redirect resumes this request; an earlier one waits no longer.
    COpenURLHandler::setCurrentAuthorizationFlow(request);
}
