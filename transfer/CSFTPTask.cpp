/*
 * Saves, restores and builds SFTP tasks. An archived task carries its server record, remote name
 * and remote folder on top of the base's keys, while the delegate and next task live in memory
 * only and are read and replaced under mutex_. The module factory fills the same three remote
 * fields from a request.
 */
#include "transfer/CSFTPTask.h"

#include <algorithm>

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/LockedField.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CServiceModule.h"
#include "core/CFileObject.h"

void CSFTPTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    // The three remote fields come from one stored() call. Their keys must match those in
    // initWithCoder, or a saved task comes back without them.
    const auto fields = remote_.stored();
    coder.encodeObject("kHostObject", fields.hostObject);
    coder.encodeString("kSourceFileName", fields.remoteFileName);
    coder.encodeString("kSourceFilePath", fields.remoteFilePath);
}

void CSFTPTask::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    setHostObject(coder.decodeObject<CSFTPHost>("kHostObject"));
    setRemoteFileName(coder.decodeString("kSourceFileName"));
    setRemoteFilePath(coder.decodeString("kSourceFilePath"));
}

std::weak_ptr<CSFTPWrapperDelegate> CSFTPTask::delegate() const {
    return platform::LockedField::read(mutex_, delegate_);
}

void CSFTPTask::setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v) {
    platform::LockedField::replace(mutex_, delegate_, std::move(v));
}

std::shared_ptr<CSFTPTask> CSFTPTask::nextTask() const { return platform::LockedField::read(mutex_, nextTask_); }

void CSFTPTask::setNextTask(std::shared_ptr<CSFTPTask> v) {
    platform::LockedField::replace(mutex_, nextTask_, std::move(v));
}

// Takes the later of two stamps, so a change to the server record alone still counts as a change
// to the task: own 5 and host 9 give 9. Without a host the task's own stamp stands.
uint64_t CSFTPTask::lastChangeStamp() const {
    const uint64_t own = CTaskObject::lastChangeStamp();
    auto host = hostObject();
    return host ? std::max(own, host->lastChangeStamp()) : own;
}

bool CSFTPTask::readFromOlderForm() const {
    auto host = hostObject();
    return host && host->secretReadFromArchive();
}

CServiceModule CSFTPTask::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeSFTP;
    module.directionBits = kModeUpload | kModeDownload;
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CSFTPTask>();
        // A host of another type casts to null, and the task is still made, just without a server
        // record.
        task->setHostObject(std::dynamic_pointer_cast<CSFTPHost>(request.host));
        task->setRemoteFileName(request.record->stringFileName());
        task->setRemoteFilePath(request.remoteFolder());
        return task;
    };
    return module;
}
