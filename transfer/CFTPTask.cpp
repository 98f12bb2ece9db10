/*
 * Saves, restores and walks chains of FTP transfers, in which each task owns the one after it and
 * the head is archived with the later parts nested inside. When a chain advances, the head copies
 * the next part's fields into itself, so one record stands for the whole run. Walks over a chain
 * remember the parts already met. The delegate, the next link and the chain request share one
 * mutex, while the resume offset is atomic. Starting and cancelling are passed on with the FTP
 * mode bit.
 */
#include "transfer/CFTPTask.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/LockedField.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPHost.h"
#include "transfer/CServiceModule.h"
#include "transfer/ChainPartRecord.h"
#include "transfer/TaskFileRemover.h"
#include "core/CFileObject.h"

#include <algorithm>
#include <unordered_set>

void CFTPTask::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    const auto fields = remote_.stored();
    coder.encodeObject("kHostObject", fields.hostObject);
    coder.encodeString("kRemoteFileName", fields.remoteFileName);
    coder.encodeString("kRemoteFilePath", fields.remoteFilePath);
    coder.encodeObject("kNextTask", nextTask());
    coder.encodeInt64("kResumeOffsetSize", static_cast<int64_t>(resumeOffsetSize()));
    if (auto request = chainRequest()) coder.encodeString("kChainRequest", request);
}

void CFTPTask::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    setHostObject(coder.decodeObject<CFTPHost>("kHostObject"));
    setRemoteFileName(coder.decodeString("kRemoteFileName"));
    setRemoteFilePath(coder.decodeString("kRemoteFilePath"));
    setNextTask(coder.decodeObject<CFTPTask>("kNextTask"));
    // The offset is archived as a signed number, and this cast undoes the one made when encoding;
    // a file without the key gives 0.
    setResumeOffsetSize(static_cast<uint64_t>(coder.decodeInt64("kResumeOffsetSize").value_or(0)));
    setChainRequest(coder.decodeString("kChainRequest"));
}

std::weak_ptr<CFTPWrapperDelegate> CFTPTask::delegate() const { return platform::LockedField::read(mutex_, delegate_); }

void CFTPTask::setDelegate(std::weak_ptr<CFTPWrapperDelegate> v) {
    platform::LockedField::replace(mutex_, delegate_, std::move(v));
}

std::shared_ptr<CFTPTask> CFTPTask::nextTask() const { return platform::LockedField::read(mutex_, nextTask_); }

void CFTPTask::setNextTask(std::shared_ptr<CFTPTask> v) {
    {
        // The lock covers only the swap. noteChange runs after it is released, because mutex_ is
        // not recursive and code reached from there may read this task's fields again.
        std::lock_guard lock(mutex_);
        nextTask_ = std::move(v);
    }
    noteChange();
}

std::optional<std::string> CFTPTask::chainRequest() const { return platform::LockedField::read(mutex_, chainRequest_); }

void CFTPTask::setChainRequest(std::optional<std::string> v) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Compared before the move, which takes the value out of v. Setting the same request twice
        // therefore notes no change.
        changed = chainRequest_ != v;
        chainRequest_ = std::move(v);
    }
    if (changed) noteChange();
}

// The caller must hold its own reference to next: setNextTask drops this task's link to it, and
// the resume offset is still read from it afterwards. The chain request is not copied, so the head
// keeps its own.
void CFTPTask::takeOverPart(const CFTPTask& next) {
    changeWithoutSaves([&] {
        setLocalFileName(next.localFileName());
        setLocalFilePath(next.localFilePath());
        setStartTime(next.startTime());
        setFinishTime(next.finishTime());
        setTaskProgress(next.taskProgress());
        setCurrentSize(next.currentSize());
        setTotalSize(next.totalSize());
        setHasUploadTempFile(next.hasUploadTempFile());
        setRemoteFileName(next.remoteFileName());
        setRemoteFilePath(next.remoteFilePath());
        setDelegate(next.delegate());
        setNextTask(next.nextTask());
        setResumeOffsetSize(next.resumeOffsetSize());
    });
}

// In a chain A, B, C, asking A for C's GUID copies C into A, skips B and leaves A with whatever
// followed C. The search begins after this task, so its own GUID is not found unless a later part
// carries it too.
bool CFTPTask::moveToPart(const std::string& partGUID) {
    std::shared_ptr<const CFTPTask> found;
    std::shared_ptr<const CFTPTask> next = nextTask();
    // The later parts only, each once (a damaged file may loop).
    std::unordered_set<const CFTPTask*> seen{this};
    for (auto part = next; part && seen.insert(part.get()).second; part = part->nextTask()) {
        if (part->taskGUUID() == partGUID) {
            found = part;
            break;
        }
    }
    if (!found) return false;
    takeOverPart(*found);
    return true;
}

void CFTPTask::savedFileRemoved() {
    if (!isHasSubTask()) return;
    if (auto guid = taskGUUID()) TaskFileRemover::remove(*taskCfgFolder(), ChainPartRecord::nameFor(*guid));
}

void CFTPTask::forEachPart(const std::function<bool(const CFTPTask&)>& visit) const {
    // A chain read from a damaged file may loop back on itself: each part
    // is visited once.
    std::unordered_set<const CFTPTask*> seen;
    std::shared_ptr<const CFTPTask> next;
    // next owns the part being visited, so that part stays alive even if the chain is relinked
    // meanwhile.
    for (const CFTPTask* part = this; part && seen.insert(part).second; part = next.get()) {
        if (!visit(*part)) return;
        next = part->nextTask();
    }
}

uint64_t CFTPTask::lastChangeStamp() const {
    uint64_t newest = 0;
    forEachPart([&newest](const CFTPTask& part) {
        // The qualified call reads this part's own stamp. A virtual call would start another walk
        // from every part, and would not end on a looped chain. With part stamps 5 and 9 and a
        // server stamp of 12, the result is 12.
        newest = std::max(newest, part.CTaskObject::lastChangeStamp());
        if (auto host = part.hostObject()) newest = std::max(newest, host->lastChangeStamp());
        return true;
    });
    return newest;
}

bool CFTPTask::readFromOlderForm() const {
    bool older = false;
    forEachPart([&older](const CFTPTask& part) {
        auto host = part.hostObject();
        older = host && host->secretReadFromArchive();
        // Stopping at the first hit matters, because the next part would overwrite older. A part
        // without a server counts as not older.
        return !older;
    });
    return older;
}

bool CFTPTask::startTask() { return startWithConnector(serviceModeBit(), false); }

bool CFTPTask::cancelTask() { return cancelWithConnector(serviceModeBit(), false); }

CServiceModule CFTPTask::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeFTP;
    module.directionBits = kModeUpload | kModeDownload;
    module.chainsTransfers = true;
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CFTPTask>();
        // A host of another type becomes null here, and the task is still made. The request's
        // record must be present, as it is read without a check.
        task->setHostObject(std::dynamic_pointer_cast<CFTPHost>(request.host));
        task->setRemoteFileName(request.record->stringFileName());
        task->setRemoteFilePath(request.remoteFolder());
        return task;
    };
    return module;
}
