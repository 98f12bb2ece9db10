/*
 * Gives the task's server record its FTPS type and describes the service's tasks: mode bit, both
 * directions, chaining and a factory. CFTPSWrapper::serviceModule() adds the connector to this
 * description.
 */
#include "transfer/CFTPSTask.h"

#include "transfer/CFTPSHost.h"
#include "transfer/CServiceModule.h"
#include "core/CFileObject.h"

std::shared_ptr<CFTPSHost> CFTPSTask::ftpsHostObject() const {
    return std::dynamic_pointer_cast<CFTPSHost>(hostObject());
}

CServiceModule CFTPSTask::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeFTPS;
    module.directionBits = kModeUpload | kModeDownload;
    module.chainsTransfers = true;
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CFTPSTask>();
        // For a record of another kind the cast gives null; CFTPSWrapper::startTask() then reports
        // the task instead of running it.
        task->setHostObject(std::dynamic_pointer_cast<CFTPSHost>(request.host));  // an FTPS server only
        task->setRemoteFileName(request.record->stringFileName());
        task->setRemoteFilePath(request.remoteFolder());
        return task;
    };
    return module;
}
