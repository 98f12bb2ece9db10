/*
 * Sets the pending upload target ahead of the file table's own upload steps; uploadToEnd does
 * nothing outside upload-to mode.
 */
#include "remote/CRemoteFolderBrowser.h"

#include "transfer/CTaskCenter.h"

void CRemoteFolderBrowser::uploadFileStart() {
    setPendingUpload();
    CFileTableViewController::uploadFileStart();
}

void CRemoteFolderBrowser::uploadToEnd() {
    if (controllerMode() != kModeUploadTo) return;
    setPendingUpload();
    CTaskCenter::sharedTaskCenter()->dumpTaskObjects();
    CFileTableViewController::uploadToEnd();
}
