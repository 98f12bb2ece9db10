/*
 * Archives and restores the two remote paths of a Dropbox task, and gives the service a factory
 * that fills in one of them according to the request's direction.
 */
#include "transfer/CDropBoxTaskObject.h"

#include "core/CFileObject.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/CServiceModule.h"

void CDropBoxTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    // Tests presence, not content: a path set to "" is still written.
    if (downloadFilePathWithName_) coder.encodeString("kDownloadFilePath", downloadFilePathWithName_);
    if (targetDropboxFolder_) coder.encodeString("kStringTargetFolder", targetDropboxFolder_);
}

void CDropBoxTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    // Assigned directly, not through the setters, so restoring these paths doesn't call
    // noteChange().
    downloadFilePathWithName_ = coder.decodeString("kDownloadFilePath");
    targetDropboxFolder_ = coder.decodeString("kStringTargetFolder");
}

CServiceModule CDropBoxTaskObject::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeDropbox;
    module.directionBits = kModeUpload | kModeDownload;
    // Captures nothing, so the factory stays valid after this call returns.
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CDropBoxTaskObject>();
        // A Dropbox listing keeps the entry's whole remote path as its folder.
        if (request.download) {
            // A download request must carry a record; an upload's is not read here.
            task->setDownloadFilePathWithName(request.record->stringFilePath());
        } else {
            task->setTargetDropboxFolder(request.remotePath);
        }
        return task;
    };
    return module;
}
