#pragma once
#include "core/CMostRecentTouch.h"
#include "transfer/CServiceModule.h"

class CCloudSignInFlow;

// Box as the application shows it: its module (CBoxWrapper's) with its
// screen half (CServiceScreens) — its rows, its sign-in in a web sign-in
// screen once the connector's start-up probe is ready, its settings row and
// its launch step.
class CBoxService {
public:
    // Its remembered-browser type.
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeBox;

    static CServiceModule serviceModule();

    // The row's opener: waits for the connector's start-up probe (one wait at
    // a time), then opens the browser or shows the sign-in.
    static void open(CCloudSignInFlow& flow);
    static void waitReady(CCloudSignInFlow& flow);
    static void startingLogin(CCloudSignInFlow& flow);
};
