/*
 * Stores and restores an SMB transfer record and describes the service to the task layer. The
 * change stamp and the older-form test both look into the server record, because it is archived
 * inside the task's own file.
 */
#include "transfer/CSMBTask.h"

#include <algorithm>

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CSMBHost.h"
#include "transfer/CServiceModule.h"

void CSMBTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    const auto fields = remote_.stored();
    coder.encodeObject("kHostObject", fields.hostObject);
    coder.encodeString("kRemoteFileName", fields.remoteFileName);
    coder.encodeString("kRemoteFilePath", fields.remoteFilePath);
    // An offset of 2^63 or more is written as a negative number and turns back into the same value
    // on reading.
    coder.encodeInt64("kResumeOffsetSize", static_cast<int64_t>(resumeOffsetSize()));
}

void CSMBTask::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    setHostObject(coder.decodeObject<CSMBHost>("kHostObject"));
    setRemoteFileName(coder.decodeString("kRemoteFileName"));
    setRemoteFilePath(coder.decodeString("kRemoteFilePath"));
    setResumeOffsetSize(static_cast<uint64_t>(coder.decodeInt64("kResumeOffsetSize").value_or(0)));
}

uint64_t CSMBTask::lastChangeStamp() const {
    const uint64_t own = CTaskObject::lastChangeStamp();
    auto host = hostObject();
    // With stamp 5 for the task and 9 for its server the result is 9, so a change to the server
    // alone still counts.
    return host ? std::max(own, host->lastChangeStamp()) : own;
}

bool CSMBTask::readFromOlderForm() const {
    auto host = hostObject();
    return host && host->secretReadFromArchive();
}

CServiceModule CSMBTask::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeSMB;
    // With no direction and no makeTask, this module turns no queued request into a task.
    module.directionBits = 0;
    return module;
}
