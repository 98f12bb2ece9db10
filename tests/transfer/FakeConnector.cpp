/*
 * Stands in for a transfer connector by keeping lists of what it is handed and posting reports
 * only on a cue. Installing it saves the connector each service bit had, and uninstalling uses
 * that list to put them back. The report cues change the task record first and then post, because
 * the report carries only a pointer to the task. Nothing is delivered until the main loop turns.
 */
#include "FakeConnector.h"

#include "platform/services/RunLoop.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskCenter.h"

namespace quilltest {

std::shared_ptr<FakeConnector> FakeConnector::install(const std::vector<uint64_t>& serviceBits) {
    auto connector = std::make_shared<FakeConnector>();
    connector->serviceBits_ = serviceBits;
    for (uint64_t bit : serviceBits) {
        // Read before the next line replaces it. For a bit listed twice, the second slot holds
        // this connector itself; uninstall restores from the first slot and then skips the second.
        connector->replaced_.push_back(CWrapperObject::installedConnector(bit));
        CWrapperObject::installConnector(bit, connector);
    }
    return connector;
}

void FakeConnector::uninstall() {
    // The one replaced goes back, so the rest of the test still finds it.
    for (size_t i = 0; i < serviceBits_.size(); ++i) {
        // A bit that another connector has taken since is left alone.
        if (CWrapperObject::installedConnector(serviceBits_[i]).get() != this) continue;
        if (replaced_[i]) CWrapperObject::installConnector(serviceBits_[i], replaced_[i]);
        else CWrapperObject::removeConnector(serviceBits_[i]);
    }
}

bool FakeConnector::startTask(const std::shared_ptr<CTaskObject>& task) {
    if (!takesTasks_) return false;
    // A refused task returns above this, so it is neither listed nor changes the delegate.
    setDelegate(CTaskCenter::sharedTaskCenter());
    started_.push_back(task);
    return true;
}

bool FakeConnector::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    setDelegate(CTaskCenter::sharedTaskCenter());
    cancels_.push_back(task);
    if (cancelsAtOnce_) reportCanceled(task);
    return true;
}

void FakeConnector::reportStarted(const std::shared_ptr<CTaskObject>& task) {
    postTaskReport(TaskReport::started, task);
}

void FakeConnector::reportProgress(const std::shared_ptr<CTaskObject>& task, double fraction) {
    task->setTaskProgress(fraction);
    // The cast drops the fraction of a byte: 0.5 of 25 gives 12. The fraction must not be
    // negative, as the result is unsigned.
    task->setCurrentSize(static_cast<uint64_t>(fraction * static_cast<double>(task->totalSize())));
    postTaskReport(TaskReport::progress, task);
}

void FakeConnector::reportFinished(const std::shared_ptr<CTaskObject>& task) {
    task->didFinished();
    postTaskReport(TaskReport::finished, task);
}

void FakeConnector::reportFailed(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode) {
    task->setErrorCode(errorCode);
    task->didFailed();
    postTaskReport(TaskReport::failed, task);
}

void FakeConnector::reportCanceled(const std::shared_ptr<CTaskObject>& task) {
    task->didCanceled();
    postTaskReport(TaskReport::canceled, task);
}

void FakeConnector::reportFailedBeforeStart(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode) {
    failTaskBeforeStart(task, errorCode);
}

void FakeConnector::reportChainPartFinishedAndNextStarted(const std::shared_ptr<CTaskObject>& head) {
    auto ftp = std::dynamic_pointer_cast<CFTPTask>(head);
    auto next = ftp ? ftp->nextTask() : nullptr;
    // The finished part's report is handled before the record changes.
    postTaskReport(TaskReport::finished, head, true);
    settle();
    // A head that is not a CFTPTask, or has no next part, gets the finished report alone.
    if (!next) return;
    ftp->takeOverPart(*next);
    postTaskReport(TaskReport::started, head);
}

void FakeConnector::settle() { platform::RunLoop::main().runUntilIdle(); }

}  // namespace quilltest
