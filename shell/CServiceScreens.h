#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAppConfiguration;
class CCloudSignInFlow;

// The screen half of a cloud service's module (CServiceModule::screens): how
// the home menu, the location picker, the settings screen, the sign-in flow,
// the launch, the incoming-URL handler and --help show and reach the
// service. The service's module fills it in this layer (CDropboxService,
// CBoxService, ...); the application installs it with the maker of its
// browser, which lives above (app/ServiceModules.cpp, CCloudBrowserFactory).
// The screens read the installed ones, in the order the modules were
// installed, and name none of the services.
class CServiceScreens {
public:
    // Its remembered-browser type (CMostRecentRecord) and the number of its
    // row in the home menu and the location picker (9 and up).
    uint64_t recordType = 0;
    uint64_t placeNumber = 0;
    // Its name (a key of the localised texts) and the icon of its rows.
    std::string titleKey;
    std::string iconName;
    // The settings screen's sign-out confirmation: its tag and message key.
    int64_t signOutAlertTag = 0;
    std::string signOutMessageKey;
    // The settings rows are rebuilt after the screen checks for an open
    // browser of the service (else before).
    bool rowsAfterScreenChecks = false;
    // The location picker checks the network before it opens the service,
    // and keeps the browser it opened last of it.
    bool pickerChecksNetwork = true;
    bool pickerKeepsBrowser = true;
    // The lines --help gives its settings, each ending in a newline.
    std::string helpText;

    // Whether the user is signed in; whether a transfer of it is under way
    // (no sign-out then).
    std::function<bool()> isSignedIn;
    std::function<bool()> hasTransferTask;
    // Signs out, then calls done.
    std::function<void(std::function<void()> done)> signOut;
    // The name the missing-setting alert gives it and the setting its
    // sign-in lacks; none when the sign-in can start.
    std::string settingServiceName;
    std::function<std::optional<std::string>()> missingSetting;
    // Opens it from a row: its browser when signed in, else its sign-in
    // (after the network check), through the row's flow.
    std::function<void(CCloudSignInFlow& flow)> open;
    // Its launch step: its settings of this run, its connector made before
    // the tasks of an earlier run come back.
    std::function<void(const CAppConfiguration& configuration)> launch;
    // An incoming URL it answers (its sign-in's redirect); true when it took it.
    std::function<bool(const std::string& url)> openURL;
    // Drops what it keeps for a sign-in screen that was closed from outside.
    std::function<void()> presentedScreensDropped;

    // The screen halves of the installed modules, in install order.
    static std::vector<std::shared_ptr<const CServiceScreens>> installed();
    // The installed one of that remembered-browser type or row number; empty
    // when none.
    static std::shared_ptr<const CServiceScreens> ofType(uint64_t recordType);
    static std::shared_ptr<const CServiceScreens> atPlace(uint64_t placeNumber);
};
