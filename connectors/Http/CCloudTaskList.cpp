/*
 * Keeps the started transfers and ends their runs: endRun takes the task off the list, settles the
 * outcome, moves task and run to the same end state, and lastly has the connector end the run.
 */
#include "connectors/Http/CCloudTaskList.h"

#include "transfer/CTaskObject.h"
#include "transfer/TaskLocalPlaces.h"

std::shared_ptr<CTaskObject> CCloudTaskList::take(const std::shared_ptr<CTaskObject>& task) {
    const auto guid = task->taskGUUID();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        // Matching by GUID means the object removed may be another one than the object passed in.
        if ((*it)->taskGUUID() == guid) {
            auto taken = *it;
            tasks_.erase(it);
            return taken;
        }
    }
    return nullptr;
}

void CCloudTaskList::endRun(CWrapperObject& connector, const std::shared_ptr<CTaskObject>& task,
                            CWrapperObject::TaskReport report, std::optional<uint64_t> moveFailureCode) {
    using TaskReport = CWrapperObject::TaskReport;
    auto run = connector.taskRunOf(task);
    if (!run || run->ended()) return;
    take(task);
    // Only a finished download is moved to its target; a failed move turns the report into a
    // failure before the switch, so neither task nor run is told it finished.
    if (report == TaskReport::finished && task->isDownloadTask() &&
        !task->moveCacheToTargetPath()) {
        // A landing folder refused where it was opened keeps its reason.
        if (moveFailureCode && !TaskLocalPlaces::isRefusal(task->errorCode())) task->setErrorCode(*moveFailureCode);
        report = TaskReport::failed;
    }
    switch (report) {
    case TaskReport::finished:
        task->didFinished();
        run->finished();
        break;
    case TaskReport::canceled:
        task->didCanceled();
        run->canceled();
        break;
    default:
        task->didFailed();
        run->failed();
        break;
    }
    connector.endTaskRun(run);
}
