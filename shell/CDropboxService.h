#pragma once
#include "core/CMostRecentTouch.h"
#include "transfer/CServiceModule.h"

class CAppConfiguration;
class CCloudSignInFlow;

// Dropbox as the application shows it: its module (CDropboxWrapper's) with
// its screen half (CServiceScreens) — its rows, its sign-in in the system
// browser, its settings row, its launch step and its sign-in redirect.
class CDropboxService {
public:
    // Its remembered-browser type.
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeDropbox;

    static CServiceModule serviceModule();

    // The row's opener: the browser when signed in, else the sign-in, whose
    // success notification opens the browser.
    static void open(CCloudSignInFlow& flow);
    // The sign-in succeeded: the browser, made anew.
    static void signedIn(CCloudSignInFlow& flow);
    // The application key of this run and the service's addresses where the
    // environment names others; the connector.
    static void launch(const CAppConfiguration& configuration);
};
