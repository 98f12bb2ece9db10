/*
 * Archives the two strings a Google Drive transfer needs after a restart and describes the service
 * to the module system. The module made here creates tasks but refuses download sources until a
 * connector's layer replaces that step.
 */
#include "transfer/CGoogleDriveTaskObject.h"

#include "core/CFileObject.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/CServiceModule.h"

void CGoogleDriveTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    if (downloadDriveURL_) coder.encodeString("kStringDownloadURL", downloadDriveURL_);
    if (targetFolderID_) coder.encodeString("kStringTargetFolderID", targetFolderID_);
}

void CGoogleDriveTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    // Assigned directly rather than through the setters, so reading a file does not call
    // noteChange for these fields. A missing key clears the field.
    downloadDriveURL_ = coder.decodeString("kStringDownloadURL");
    targetFolderID_ = coder.decodeString("kStringTargetFolderID");
}

CServiceModule CGoogleDriveTaskObject::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeGoogleDrive;
    module.directionBits = kModeUpload | kModeDownload;
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        // Only an upload takes the remote path as its target folder; a download's path is not
        // stored.
        if (!request.download) task->setTargetFolderID(request.remotePath);
        return task;
    };
    // A download's source is the service's own listed record, which only the
    // connector's layer reads: until it completes the module, none is queued.
    module.fillDownloadSource = [](CTaskObject&, const std::shared_ptr<CFileObject>&) { return false; };
    return module;
}
