#pragma once
#include "transfer/CFTPWrapperDelegate.h"

#include <memory>

class CFTPSConfig;
class CFTPSTask;

// What the FTPS browser hears back: the FTP browser's five answers (with the
// FTPS task record) and the certificate question. All on the main thread.
class CFTPSWrapperDelegate : public CFTPWrapperDelegate {
public:
    // A listing met a certificate that is neither verified for the server
    // nor the one stored with its record. The record's certSubject,
    // certStartDate and certExpireDate describe it (presentedCertificate()
    // has the whole of it). Answer with operation->setUserOpt(1) to trust it
    // or setUserOpt(2) to refuse; the listing waits until then.
    virtual void didTaskRecvCertConfig(const std::shared_ptr<CFTPSTask>& task,
                                       const std::shared_ptr<CFTPSConfig>& operation) {
        (void)task;
        (void)operation;
    }
};
