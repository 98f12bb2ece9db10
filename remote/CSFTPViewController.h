#pragma once
#include <memory>

#include "remote/CServerFileViewController.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSFTPWrapperDelegate.h"

class CSFTPViewController;

struct CSFTPBrowserTraits {
    using Browser = CSFTPViewController;
    using Host = CSFTPHost;
    using Task = CSFTPTask;
    using Delegate = CSFTPWrapperDelegate;
    static constexpr uint64_t kServiceBit = CTaskObject::kModeSFTP;
    static std::shared_ptr<CSFTPWrapper> connector() { return CSFTPWrapper::shareSFTPWrapper(); }
    // List, time-out, unreachable host, session, refused log-in method,
    // failed authentication and failed name look-up.
    static bool closesLevel(uint64_t code);
};

// The browser of a saved SFTP server.
class CSFTPViewController : public CServerFileViewController<CSFTPBrowserTraits> {
public:
    // The server's record (the level's hostObject).
    std::shared_ptr<CSFTPHost> sftpHost() const { return hostObject(); }
    void setSftpHost(std::shared_ptr<CSFTPHost> host) { setHostObject(std::move(host)); }
};
