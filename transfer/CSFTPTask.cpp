#include "transfer/CSFTPTask.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSFTPHost.h"

void CSFTPTask::registerArchiveClass() {
    CSFTPHost::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CSFTPTask>(kArchiveClassName, {CTaskObject::kArchiveClassName});
}

void CSFTPTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    std::lock_guard lock(mutex_);
    coder.encodeObject("kHostObject", hostObject_);
    coder.encodeString("kSourceFileName", remoteFileName_);
    coder.encodeString("kSourceFilePath", remoteFilePath_);
}

void CSFTPTask::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    setHostObject(coder.decodeObject<CSFTPHost>("kHostObject"));
    setRemoteFileName(coder.decodeString("kSourceFileName"));
    setRemoteFilePath(coder.decodeString("kSourceFilePath"));
}

std::shared_ptr<CSFTPHost> CSFTPTask::hostObject() const {
    std::lock_guard lock(mutex_);
    return hostObject_;
}

void CSFTPTask::setHostObject(std::shared_ptr<CSFTPHost> v) {
    std::lock_guard lock(mutex_);
    hostObject_ = std::move(v);
}

std::optional<std::string> CSFTPTask::remoteFileName() const {
    std::lock_guard lock(mutex_);
    return remoteFileName_;
}

void CSFTPTask::setRemoteFileName(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    remoteFileName_ = std::move(v);
}

std::optional<std::string> CSFTPTask::remoteFilePath() const {
    std::lock_guard lock(mutex_);
    return remoteFilePath_;
}

void CSFTPTask::setRemoteFilePath(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    remoteFilePath_ = std::move(v);
}

std::weak_ptr<CSFTPWrapperDelegate> CSFTPTask::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void CSFTPTask::setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(v);
}

std::shared_ptr<CSFTPTask> CSFTPTask::nextTask() const {
    std::lock_guard lock(mutex_);
    return nextTask_;
}

void CSFTPTask::setNextTask(std::shared_ptr<CSFTPTask> v) {
    std::lock_guard lock(mutex_);
    nextTask_ = std::move(v);
}

std::shared_ptr<platform::WorkerThread> CSFTPTask::taskThread() const {
    std::lock_guard lock(mutex_);
    return taskThread_;
}

void CSFTPTask::setTaskThread(std::shared_ptr<platform::WorkerThread> v) {
    std::lock_guard lock(mutex_);
    taskThread_ = std::move(v);
}

std::optional<std::string> CSFTPTask::stringRemoteFilePathWithName() const {
    std::lock_guard lock(mutex_);
    if (!remoteFileName_) return std::nullopt;
    return platform::TextUtils::pathByAppendingComponent(remoteFilePath_.value_or(""), *remoteFileName_);
}
