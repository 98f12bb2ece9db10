/*
 * Carries a cloud transfer from its start to its single end. runSentRequest opens the run, sends,
 * and lists the task; progress and the finish, stop and cancel steps then look the run up by task.
 * Those three endings meet in endRun, which acts only on a run that has not ended, so a late reply
 * after a cancellation changes nothing.
 */
#include "connectors/Http/CCloudWrapper.h"

#include "core/CFileUtils.h"
#include "platform/services/CancellableCall.h"
#include "platform/services/RunLoop.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskLocalPlaces.h"

bool CCloudWrapper::hasTransferTask() const {
    // The own list is asked first; the task center is consulted only when it is empty.
    if (!taskArr_.empty()) return true;
    return CTaskCenter::sharedTaskCenter()->hasTaskWithModeTypeStatus(serviceBit_, 0);
}

std::shared_ptr<CWrapperObject::TaskRun> CCloudWrapper::beginCloudRun(const std::shared_ptr<CTaskObject>& task) {
    // The delegate is held weakly; when it is gone, the shared task center takes its place before
    // the run begins.
    if (delegate().expired()) setDelegate(CTaskCenter::sharedTaskCenter());
    return beginTaskRun(task);
}

bool CCloudWrapper::runSentRequest(const std::shared_ptr<CTaskObject>& task, const std::function<bool()>& send) {
    auto run = beginCloudRun(task);
    // If nothing could be sent, the run is closed again, and the task neither joins the running
    // list nor is reported as started.
    if (!send()) {
        endTaskRun(run);
        return false;
    }
    addRunningTask(task);
    threadMainDidBegin(task);
    return true;
}

void CCloudWrapper::reportUploadLeadingOutside(const std::shared_ptr<CTaskObject>& task) {
    CFileUtils::reportLinkLeadingOutside(task->stringTaskFilePathWithName().value_or(""));
    // Only marks the task; its run is not ended here.
    task->setErrorCode(TaskErrorCode::kUploadFailed);
}

// There are three outcomes. A source is returned when the file is open. Nothing with *refused true
// means the error code is set and the stop is already scheduled, so the caller must not end the
// run itself. Nothing with *refused false means no source or a folder, and nothing has been
// reported.
std::optional<CCloudWrapper::UploadSource> CCloudWrapper::openUploadSource(const std::shared_ptr<CTaskObject>& task,
                                                                           double delay, bool* refused) {
    uint64_t refusal = 0;
    auto source = TaskLocalPlaces::openUploadSource(*task, &refusal);
    *refused = refusal != 0;
    if (refusal) {
        if (refusal == TaskErrorCode::kUploadOutsideContainer)
            CFileUtils::reportLinkLeadingOutside(task->stringTaskFilePathWithName().value_or(""));
        task->setErrorCode(refusal);
        later(delay, [this, task] { threadMainDidStop(task); });
        return std::nullopt;
    }
    if (!source || source->isFolder) return std::nullopt;
    // The descriptor's path and size are taken before the descriptor is moved away. The task then
    // holds it, because the path is of use only while the descriptor stays open.
    UploadSource opened{source->descriptorPath(), source->size};
    task->holdLocalFile(std::make_shared<const platform::UniqueFd>(std::move(source->file)));
    return opened;
}

void CCloudWrapper::later(double seconds, std::function<void()> step) {
    platform::RunLoop::main().performAfterDelay(shared_from_this(), seconds, std::move(step));
}

void CCloudWrapper::threadMainDidBegin(const std::shared_ptr<CTaskObject>& task) {
    if (auto run = taskRunOf(task)) run->started();
}

void CCloudWrapper::threadMainDidProgress(const std::shared_ptr<CTaskObject>& task) {
    auto run = taskRunOf(task);
    // Progress that arrives after the end is dropped.
    if (run && !run->ended()) run->progress();
}

void CCloudWrapper::threadMainDidFinish(const std::shared_ptr<CTaskObject>& task) {
    endRun(task, TaskReport::finished);
}

void CCloudWrapper::threadMainDidStop(const std::shared_ptr<CTaskObject>& task) { endRun(task, TaskReport::failed); }

void CCloudWrapper::threadMainDidCancel(const std::shared_ptr<CTaskObject>& task) {
    endRun(task, TaskReport::canceled);
}

void CCloudWrapper::endRun(const std::shared_ptr<CTaskObject>& task, TaskReport report) {
    auto run = taskRunOf(task);
    // Tested before runWillEnd, so that this step is not called for a run already ended.
    if (!run || run->ended()) return;
    runWillEnd(task, report);
    taskArr_.endRun(*this, task, report, moveFailureCode_);
}

bool CCloudWrapper::cancelTransfer(const std::shared_ptr<CTaskObject>& task,
                                   const std::shared_ptr<platform::CancellableCall>& downloadCall,
                                   const std::shared_ptr<platform::CancellableCall>& uploadCall) {
    if (task->isDownloadTask()) {
        cancelCallThenReport(task, downloadCall);
    } else if (task->isUploadTask()) {
        cancelCallThenReport(task, uploadCall);
    } else {
        // A task that is neither download nor upload is left untouched, and false tells the caller
        // so.
        return false;
    }
    return true;
}

void CCloudWrapper::cancelCallThenReport(const std::shared_ptr<CTaskObject>& task,
                                         const std::shared_ptr<platform::CancellableCall>& call, double delay) {
    if (call) call->cancel();
    // The cancellation is reported even when there is no call to cancel; otherwise such a task
    // would stay in the running list.
    later(delay, [this, task] { threadMainDidCancel(task); });
}
