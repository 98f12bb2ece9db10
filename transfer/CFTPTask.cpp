#include "transfer/CFTPTask.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPHost.h"

void CFTPTask::registerArchiveClass() {
    CFTPHost::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CFTPTask>(kArchiveClassName, {CTaskObject::kArchiveClassName});
}

void CFTPTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    const auto fields = remote_.stored();
    coder.encodeObject("kHostObject", fields.hostObject);
    coder.encodeString("kRemoteFileName", fields.remoteFileName);
    coder.encodeString("kRemoteFilePath", fields.remoteFilePath);
    coder.encodeObject("kNextTask", nextTask());
    coder.encodeInt64("kResumeOffsetSize", static_cast<int64_t>(resumeOffsetSize()));
}

void CFTPTask::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    setHostObject(coder.decodeObject<CFTPHost>("kHostObject"));
    setRemoteFileName(coder.decodeString("kRemoteFileName"));
    setRemoteFilePath(coder.decodeString("kRemoteFilePath"));
    setNextTask(coder.decodeObject<CFTPTask>("kNextTask"));
    setResumeOffsetSize(static_cast<uint64_t>(coder.decodeInt64("kResumeOffsetSize").value_or(0)));
}

std::weak_ptr<CFTPWrapperDelegate> CFTPTask::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void CFTPTask::setDelegate(std::weak_ptr<CFTPWrapperDelegate> v) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(v);
}

std::shared_ptr<CFTPTask> CFTPTask::nextTask() const {
    std::lock_guard lock(mutex_);
    return nextTask_;
}

void CFTPTask::setNextTask(std::shared_ptr<CFTPTask> v) {
    std::lock_guard lock(mutex_);
    nextTask_ = std::move(v);
}

bool CFTPTask::startTask() { return startWithConnector(serviceModeBit(), false); }

bool CFTPTask::cancelTask() { return cancelWithConnector(serviceModeBit(), false); }
