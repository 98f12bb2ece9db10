/*
 * Runs the four kinds of FTPS transfer by preparing TLS from the task's server record and then
 * handing over to the matching FTP transfer. Reports raised on the way are turned into FTPS
 * records and posted to the FTPS connector.
 */
#include "transfer/CFTPSProgressConfig.h"

#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPSWrapperInterface.h"
#include "transfer/TaskErrorCode.h"

TransferOutcome CFTPSProgressConfig::ftpsDownload() {
    if (!beginTLS()) return TransferOutcome::failed;
    // A fresh download starts from nothing, whatever an earlier run reached.
    if (auto t = task()) t->setCurrentSize(0);
    // The resumed variant leaves the task's current size alone.
    return ftpDownload();
}

TransferOutcome CFTPSProgressConfig::ftpsResumeDownload() {
    if (!beginTLS()) return TransferOutcome::failed;
    return ftpResumeDownload();
}

TransferOutcome CFTPSProgressConfig::ftpsUpload() {
    if (!beginTLS()) return TransferOutcome::failed;
    return ftpUpload();
}

TransferOutcome CFTPSProgressConfig::ftpsResumeUpload() {
    if (!beginTLS()) return TransferOutcome::failed;
    return ftpResumeUpload();
}

void CFTPSProgressConfig::sendReport(int64_t type, const std::shared_ptr<CFTPTask>& task, bool wait) {
    auto wrapper = ftpsWrapper().lock();
    auto secured = std::dynamic_pointer_cast<CFTPSTask>(task);
    // The connector is held weakly: once it is gone, or if the task is no FTPS task, the report is
    // dropped.
    if (!wrapper || !secured) return;
    // Cleared before posting, so the receiver finds no error code from an earlier run.
    task->setErrorCode(TaskErrorCode::kNone);
    wrapper->postInterface(std::make_shared<CFTPSWrapperInterface>(type, secured), wait);
}
