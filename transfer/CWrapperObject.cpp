/*
 * Carries task reports from connector worker threads to a delegate on the main thread, and keeps
 * the table that maps a service bit to its connector. A report enters through a run, which checks
 * it against the run's state; start and end reports are then posted to the main loop, while
 * progress goes through a slot that merges and spaces deliveries. The run's mutex guards its state
 * and the slot's mutex guards the held delivery and its timing; where both are needed, the run's
 * is taken first.
 */
#include "transfer/CWrapperObject.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"
#include "platform/services/RunLoop.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <map>
#include <utility>

// The connector of each service bit.
struct CWrapperObject::Registry {
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<CWrapperObject>> table;
};

namespace {

std::mutex& registryMutex() { return platform::InstanceOwner::shared<CWrapperObject::Registry>()->mutex; }

// Callers hold registryMutex() for as long as they use the returned reference.
std::map<uint64_t, std::shared_ptr<CWrapperObject>>& registry() { return platform::InstanceOwner::shared<CWrapperObject::Registry>()->table; }

}  // namespace

std::weak_ptr<CWrapperObjectDelegate> CWrapperObject::delegate() const {
    return platform::LockedField::read(mutex_, delegate_);
}

void CWrapperObject::setDelegate(std::weak_ptr<CWrapperObjectDelegate> delegate) {
    platform::LockedField::replace(mutex_, delegate_, std::move(delegate));
}

std::optional<std::string> CWrapperObject::errorInfoWithErrorNumber(uint64_t number) const {
    switch (number) {
    case TaskErrorCode::kList:
    case TaskErrorCode::kRename:
    case TaskErrorCode::kNewFolder:
    case TaskErrorCode::kDelete:
    case TaskErrorCode::kDownloadFailed:
    case TaskErrorCode::kUploadFailed:
        return std::string();
    default:
        return std::nullopt;
    }
}

void CWrapperObject::deliverTaskReport(TaskReport report, const std::shared_ptr<CTaskObject>& task) {
    // The strong reference keeps the delegate alive through the call, and mutex_ is already free,
    // so the delegate may call back into the connector.
    auto receiver = delegate().lock();
    if (!receiver || !task) return;
    switch (report) {
    case TaskReport::started: receiver->taskDidStarted(task); break;
    case TaskReport::progress: receiver->taskDidUpdateProgress(task); break;
    case TaskReport::finished: receiver->taskDidFinished(task); break;
    case TaskReport::failed: receiver->taskDidFailed(task); break;
    case TaskReport::canceled: receiver->taskDidCanceled(task); break;
    }
}

void CWrapperObject::postTaskReport(TaskReport report, const std::shared_ptr<CTaskObject>& task,
                                    bool waitForMainThread) {
    // Needs a connector owned by a shared_ptr. The closure holds the connector and the task until
    // the main loop has run it.
    std::shared_ptr<CWrapperObject> self = shared_from_this();
    auto deliver = [self, report, task] { self->deliverTaskReport(report, task); };
    // Progress reported on the main thread itself is delivered at once.
    if (waitForMainThread || (report == TaskReport::progress && platform::RunLoop::isMainThread())) {
        platform::RunLoop::main().postAndWait(std::move(deliver));
    } else {
        platform::RunLoop::main().post(std::move(deliver));
    }
}

void CWrapperObject::failTaskBeforeStart(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode) {
    // Code and transition are set before the report goes out, so the delegate finds the task
    // already failed.
    task->setErrorCode(errorCode);
    task->didFailed();
    auto run = taskRunOf(task);
    // A fresh run is idle, and failure is the one end report admitted from idle; it is not entered
    // in runs_.
    if (!run) run = std::make_shared<TaskRun>(shared_from_this(), task);
    run->failed();
}

std::shared_ptr<CWrapperObject::TaskRun> CWrapperObject::beginTaskRun(const std::shared_ptr<CTaskObject>& task) {
    auto run = std::make_shared<TaskRun>(shared_from_this(), task);
    std::lock_guard lock(mutex_);
    // The raw pointer is a sound key because the stored run owns the task, so the address cannot
    // be reused while the entry exists. The run refers back to the connector only weakly, which
    // avoids an ownership cycle.
    runs_[task.get()] = run;
    return run;
}

std::shared_ptr<CWrapperObject::TaskRun> CWrapperObject::taskRunOf(const std::shared_ptr<CTaskObject>& task) const {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(task.get());
    return it == runs_.end() ? nullptr : it->second;
}

void CWrapperObject::endTaskRun(const std::shared_ptr<TaskRun>& run) {
    if (!run) return;
    std::lock_guard lock(mutex_);
    auto it = runs_.find(run->task().get());
    // Compared by identity: if run B has replaced run A for the same task, ending A leaves B in
    // place.
    if (it != runs_.end() && it->second == run) runs_.erase(it);
}

void CWrapperObject::installConnector(uint64_t serviceBit, std::shared_ptr<CWrapperObject> connector) {
    std::lock_guard lock(registryMutex());
    if (connector) {
        registry()[serviceBit] = std::move(connector);
    } else {
        registry().erase(serviceBit);
    }
}

void CWrapperObject::removeConnector(uint64_t serviceBit) { installConnector(serviceBit, nullptr); }

std::shared_ptr<CWrapperObject> CWrapperObject::installedConnector(uint64_t serviceBit) {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(serviceBit);
    return it == registry().end() ? nullptr : it->second;
}

// ---- one run's reports ---------------------------------------------------

CWrapperObject::TaskRun::TaskRun(std::shared_ptr<CWrapperObject> connector, std::shared_ptr<CTaskObject> task)
    : connector_(std::move(connector)), task_(std::move(task)) {}

bool CWrapperObject::TaskRun::admit(TaskReport report) {
    {
        std::lock_guard lock(mutex_);
        switch (report) {
        case TaskReport::started:
            // A second start is dropped while running, but one from idle or ended is admitted,
            // which lets one run serve successive parts of a chain.
            if (state_ == State::running) return false;
            state_ = State::running;
            return true;
        case TaskReport::progress:
            return state_ == State::running;
        default:
            if (state_ == State::ended) return false;
            // Only a failure can come before the start.
            if (state_ == State::idle && report != TaskReport::failed) return false;
            state_ = State::ended;
        }
    }
    // Runs after the lock is released because on the main thread it calls the delegate directly,
    // which may come back into this run. The state is already ended, so no new progress can slip
    // in.
    releaseHeldProgress();
    return true;
}

bool CWrapperObject::TaskRun::send(TaskReport report, bool wait) {
    // With the connector gone, the state still advances and the answer is the same, but nothing is
    // delivered.
    auto connector = connector_.lock();
    if (report == TaskReport::progress) {
        if (!connector) return admit(report);
        return postProgress([connector, task = task_] { connector->deliverTaskReport(TaskReport::progress, task); });
    }
    if (!admit(report)) return false;
    if (connector) connector->postTaskReport(report, task_, wait);
    return true;
}

bool CWrapperObject::TaskRun::postProgress(std::function<void()> deliver) {
    if (platform::RunLoop::isMainThread()) {
        if (!admit(TaskReport::progress)) return false;
        deliver();
        return true;
    }
    auto slot = progress_;
    std::function<void()> replaced;  // destroyed after the locks
    // Admitted and queued (or held and scheduled) under the run's lock: an end
    // report admitted on another thread either comes first, and this report
    // is dropped, or finds the delivery queued or held and sends it first.
    std::lock_guard runLock(mutex_);
    if (state_ != State::running) return false;
    // The delivery already queued will read the task's newest values, so this report counts as
    // admitted without another one.
    if (slot->queued.exchange(true)) return true;
    auto& loop = platform::RunLoop::main();
    double wait = 0;
    {
        std::lock_guard lock(slot->mutex);
        // With the last delivery at 10.000 and now at 10.010, wait is about 0.023 s. The initial
        // lastDelivery lies far in the past, so a first report normally goes out at once.
        wait = slot->lastDelivery + kProgressInterval - loop.now();
        if (wait > 0) replaced = std::exchange(slot->held, deliver);
    }
    if (wait > 0) {
        // The slot's address identifies the delayed request, and releaseHeldProgress() cancels by
        // that same address.
        loop.performAfterDelay(slot, wait, progressDelivery(slot, std::move(deliver)));
    } else {
        loop.post(progressDelivery(slot, std::move(deliver)));
    }
    return true;
}

std::function<void()> CWrapperObject::TaskRun::progressDelivery(std::shared_ptr<ProgressSlot> slot,
                                                                std::function<void()> deliver) {
    // The flag is cleared before the task is read: a value set after that
    // read queues the next delivery.
    return [slot = std::move(slot), deliver = std::move(deliver)] {
        std::function<void()> held;  // destroyed after the lock
        {
            std::lock_guard lock(slot->mutex);
            // Emptied here so that an end report arriving later does not send the same delivery
            // again.
            held = std::exchange(slot->held, nullptr);
            slot->lastDelivery = platform::RunLoop::main().now();
        }
        slot->queued.store(false);
        deliver();
    };
}

void CWrapperObject::TaskRun::releaseHeldProgress() {
    auto slot = progress_;
    std::function<void()> held;
    {
        std::lock_guard lock(slot->mutex);
        held = std::exchange(slot->held, nullptr);
    }
    // Nothing held means that no delivery is waiting for its time; one posted directly is already
    // in the main loop ahead of the end report.
    if (!held) return;
    auto& loop = platform::RunLoop::main();
    loop.cancelPreviousPerformRequests(slot.get());
    // Should the held delivery have started meanwhile, this one only reads
    // the same values again.
    auto delivery = progressDelivery(slot, std::move(held));
    // Either way it precedes the end report, which is posted only after admit() returns.
    if (platform::RunLoop::isMainThread()) delivery();
    else loop.post(std::move(delivery));
}

bool CWrapperObject::TaskRun::started() { return send(TaskReport::started, false); }
bool CWrapperObject::TaskRun::progress() { return send(TaskReport::progress, false); }
bool CWrapperObject::TaskRun::finished(bool waitForMainThread) { return send(TaskReport::finished, waitForMainThread); }
bool CWrapperObject::TaskRun::failed() { return send(TaskReport::failed, false); }
bool CWrapperObject::TaskRun::canceled() { return send(TaskReport::canceled, false); }

bool CWrapperObject::TaskRun::ended() const {
    std::lock_guard lock(mutex_);
    // Turns false again when a later start is admitted on the same run.
    return state_ == State::ended;
}
