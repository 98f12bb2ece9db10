#include "transfer/CFTPSProgressConfig.h"

#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPSWrapperInterface.h"
#include "transfer/TaskErrorCode.h"

int CFTPSProgressConfig::ftpsDownload() {
    if (!beginTLS()) return -1;
    // A fresh download starts from nothing, whatever an earlier run reached.
    if (auto t = task()) t->setCurrentSize(0);
    return ftpDownload();
}

int CFTPSProgressConfig::ftpsResumeDownload() {
    if (!beginTLS()) return -1;
    return ftpResumeDownload();
}

int CFTPSProgressConfig::ftpsUpload() {
    if (!beginTLS()) return -1;
    return ftpUpload();
}

int CFTPSProgressConfig::ftpsResumeUpload() {
    if (!beginTLS()) return -1;
    return ftpResumeUpload();
}

void CFTPSProgressConfig::sendReport(int64_t type, const std::shared_ptr<CFTPTask>& task, bool wait) {
    auto wrapper = ftpsWrapper().lock();
    auto secured = std::dynamic_pointer_cast<CFTPSTask>(task);
    if (!wrapper || !secured) return;
    task->setErrorCode(TaskErrorCode::kNone);
    wrapper->postInterface(std::make_shared<CFTPSWrapperInterface>(type, secured), wait);
}
