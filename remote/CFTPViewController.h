#pragma once
#include <memory>

#include "remote/CServerFileViewController.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CFTPWrapperDelegate.h"

class CFTPViewController;

struct CFTPBrowserTraits {
    using Browser = CFTPViewController;
    using Host = CFTPHost;
    using Task = CFTPTask;
    using Delegate = CFTPWrapperDelegate;
    static constexpr uint64_t kServiceBit = CTaskObject::kModeFTP;
    static std::shared_ptr<CFTPWrapper> connector() { return CFTPWrapper::shareFTPWrapper(); }
    // List, log-in, time-out, unreachable host and failed name look-up.
    static bool closesLevel(uint64_t code);
};

// The browser of a saved FTP server.
class CFTPViewController : public CServerFileViewController<CFTPBrowserTraits> {
public:
    // The server's record (the level's hostObject).
    std::shared_ptr<CFTPHost> ftpHost() const { return hostObject(); }
    void setFtpHost(std::shared_ptr<CFTPHost> host) { setHostObject(std::move(host)); }
};
