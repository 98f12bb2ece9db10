#pragma once
#include "transfer/CFTPProgressConfig.h"
#include "transfer/CFTPSOperation.h"

// One FTPS transfer task: the FTP transfer (download, upload, either one
// resumed, chains over one connection) over TLS. It asks no certificate
// question: a certificate the check refuses fails it. "cURL Exit Thread!"
// ends a running transfer as failed, the cache file keeping what arrived.
class CFTPSProgressConfig : public CFTPSOperation<CFTPProgressConfig> {
public:
    CFTPSProgressConfig() { skipsKnownSizeQuestion_ = true; }

    TransferOutcome ftpsDownload();
    TransferOutcome ftpsResumeDownload();
    TransferOutcome ftpsUpload();
    TransferOutcome ftpsResumeUpload();

protected:
    // The reports go to the FTPS connector, as FTPS records.
    void sendReport(int64_t type, const std::shared_ptr<CFTPTask>& task, bool wait) override;
    // The data connection is closed right after the last bytes: first let
    // the server's session tickets arrive, so the next file of a chain can
    // resume the session.
    void lastUploadChunkRead() override { awaitSessionTickets(); }
};
