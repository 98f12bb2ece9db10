#include "transfer/CSMBTask.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSMBHost.h"

void CSMBTask::registerArchiveClass() {
    CSMBHost::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CSMBTask>(kArchiveClassName, {CTaskObject::kArchiveClassName});
}

void CSMBTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    std::lock_guard lock(mutex_);
    coder.encodeObject("kHostObject", hostObject_);
    coder.encodeString("kRemoteFileName", remoteFileName_);
    coder.encodeString("kRemoteFilePath", remoteFilePath_);
    coder.encodeInt64("kResumeOffsetSize", static_cast<int64_t>(resumeOffsetSize()));
}

void CSMBTask::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    setHostObject(coder.decodeObject<CSMBHost>("kHostObject"));
    setRemoteFileName(coder.decodeString("kRemoteFileName"));
    setRemoteFilePath(coder.decodeString("kRemoteFilePath"));
    setResumeOffsetSize(static_cast<uint64_t>(coder.decodeInt64("kResumeOffsetSize").value_or(0)));
}

std::shared_ptr<CSMBHost> CSMBTask::hostObject() const {
    std::lock_guard lock(mutex_);
    return hostObject_;
}

void CSMBTask::setHostObject(std::shared_ptr<CSMBHost> v) {
    std::lock_guard lock(mutex_);
    hostObject_ = std::move(v);
}

std::optional<std::string> CSMBTask::remoteFileName() const {
    std::lock_guard lock(mutex_);
    return remoteFileName_;
}

void CSMBTask::setRemoteFileName(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    remoteFileName_ = std::move(v);
}

std::optional<std::string> CSMBTask::remoteFilePath() const {
    std::lock_guard lock(mutex_);
    return remoteFilePath_;
}

void CSMBTask::setRemoteFilePath(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    remoteFilePath_ = std::move(v);
}

std::shared_ptr<platform::WorkerThread> CSMBTask::taskThread() const {
    std::lock_guard lock(mutex_);
    return taskThread_;
}

void CSMBTask::setTaskThread(std::shared_ptr<platform::WorkerThread> v) {
    std::lock_guard lock(mutex_);
    taskThread_ = std::move(v);
}

std::optional<std::string> CSMBTask::stringRemoteFilePathWithName() const {
    std::lock_guard lock(mutex_);
    if (!remoteFileName_) return std::nullopt;
    return platform::TextUtils::pathByAppendingComponent(remoteFilePath_.value_or(""), *remoteFileName_);
}
