#pragma once
#include "core/CMostRecentTouch.h"
#include "transfer/CServiceModule.h"

class CCloudSignInFlow;

// OneDrive as the application shows it: its module (CSkyDriveWrapper's) with
// its screen half (CServiceScreens) — its rows, its sign-in in a web sign-in
// screen, its settings row and its launch step.
class COneDriveService {
public:
    // Its remembered-browser type.
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeOneDrive;

    static CServiceModule serviceModule();

    // The row's opener: the browser when the application holds a client,
    // else a signed-in client asked for (its completion may come on any
    // thread).
    static void open(CCloudSignInFlow& flow);
};
