#include "transfer/CFTPTask.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPHost.h"

void CFTPTask::registerArchiveClass() {
    CFTPHost::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CFTPTask>(kArchiveClassName, {CTaskObject::kArchiveClassName});
}

void CFTPTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    std::shared_ptr<CFTPHost> host;
    std::shared_ptr<CFTPTask> next;
    std::optional<std::string> name, path;
    {
        std::lock_guard lock(mutex_);
        host = hostObject_;
        next = nextTask_;
        name = remoteFileName_;
        path = remoteFilePath_;
    }
    coder.encodeObject("kHostObject", host);
    coder.encodeString("kRemoteFileName", name);
    coder.encodeString("kRemoteFilePath", path);
    coder.encodeObject("kNextTask", next);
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

std::shared_ptr<CFTPHost> CFTPTask::hostObject() const {
    std::lock_guard lock(mutex_);
    return hostObject_;
}

void CFTPTask::setHostObject(std::shared_ptr<CFTPHost> v) {
    std::lock_guard lock(mutex_);
    hostObject_ = std::move(v);
}

std::optional<std::string> CFTPTask::remoteFileName() const {
    std::lock_guard lock(mutex_);
    return remoteFileName_;
}

void CFTPTask::setRemoteFileName(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    remoteFileName_ = std::move(v);
}

std::optional<std::string> CFTPTask::remoteFilePath() const {
    std::lock_guard lock(mutex_);
    return remoteFilePath_;
}

void CFTPTask::setRemoteFilePath(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    remoteFilePath_ = std::move(v);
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

std::shared_ptr<platform::WorkerThread> CFTPTask::taskThread() const {
    std::lock_guard lock(mutex_);
    return taskThread_;
}

void CFTPTask::setTaskThread(std::shared_ptr<platform::WorkerThread> v) {
    std::lock_guard lock(mutex_);
    taskThread_ = std::move(v);
}

std::optional<std::string> CFTPTask::stringRemoteFilePathWithName() const {
    std::lock_guard lock(mutex_);
    if (!remoteFileName_) return std::nullopt;
    return platform::TextUtils::pathByAppendingComponent(remoteFilePath_.value_or(""), *remoteFileName_);
}

bool CFTPTask::startTask() { return startWithConnector(serviceModeBit(), false); }

bool CFTPTask::cancelTask() { return cancelWithConnector(serviceModeBit(), false); }
