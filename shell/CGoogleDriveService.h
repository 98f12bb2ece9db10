#pragma once
#include "core/CMostRecentTouch.h"
#include "transfer/CServiceModule.h"

class CCloudSignInFlow;

// Google Drive as the application shows it: its module (CGoogleDriveWrapper's)
// with its screen half (CServiceScreens) — its rows, its authorisation request
// in the system browser (whose redirect comes back through the incoming-URL
// handler), its settings row and its launch step.
class CGoogleDriveService {
public:
    // Its remembered-browser type.
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeGoogleDrive;

    static CServiceModule serviceModule();

    // The row's opener: the browser when authorised, else the authorisation
    // request.
    static void open(CCloudSignInFlow& flow);
};
