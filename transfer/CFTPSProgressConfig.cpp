#include "transfer/CFTPSProgressConfig.h"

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
