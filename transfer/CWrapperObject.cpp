#include "transfer/CWrapperObject.h"

#include "platform/services/RunLoop.h"
#include "transfer/CTaskObject.h"

#include <map>

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<uint64_t, std::shared_ptr<CWrapperObject>>& registry() {
    static std::map<uint64_t, std::shared_ptr<CWrapperObject>> table;
    return table;
}

}  // namespace

std::weak_ptr<CWrapperObjectDelegate> CWrapperObject::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void CWrapperObject::setDelegate(std::weak_ptr<CWrapperObjectDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::optional<std::string> CWrapperObject::errorInfoWithErrorNumber(uint64_t number) const {
    switch (number) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 501:
    case 502:
        return std::string();
    default:
        return std::nullopt;
    }
}

void CWrapperObject::postTaskReport(TaskReport report, const std::shared_ptr<CTaskObject>& task,
                                    bool waitForMainThread) {
    std::shared_ptr<CWrapperObject> self = shared_from_this();
    auto deliver = [self, report, task] {
        auto delegate = self->delegate().lock();
        if (!delegate) return;
        switch (report) {
        case TaskReport::started: delegate->taskDidStarted(task); break;
        case TaskReport::progress: delegate->taskDidUpdateProgress(task); break;
        case TaskReport::finished: delegate->taskDidFinished(task); break;
        case TaskReport::failed: delegate->taskDidFailed(task); break;
        case TaskReport::canceled: delegate->taskDidCanceled(task); break;
        }
    };
    if (report == TaskReport::progress || waitForMainThread) {
        platform::RunLoop::main().postAndWait(std::move(deliver));
    } else {
        platform::RunLoop::main().post(std::move(deliver));
    }
}

void CWrapperObject::failTaskBeforeStart(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode) {
    task->setErrorCode(errorCode);
    task->didFailed();
    postTaskReport(TaskReport::failed, task);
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

bool CWrapperObject::TaskRun::started() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::running) return false;
        state_ = State::running;
    }
    connector_->postTaskReport(TaskReport::started, task_);
    return true;
}

bool CWrapperObject::TaskRun::progress() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::running) return false;
    }
    connector_->postTaskReport(TaskReport::progress, task_);
    return true;
}

bool CWrapperObject::TaskRun::end(TaskReport report, bool wait) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::ended) return false;
        // Only a failure can come before the start.
        if (state_ == State::idle && report != TaskReport::failed) return false;
        state_ = State::ended;
    }
    connector_->postTaskReport(report, task_, wait);
    return true;
}

bool CWrapperObject::TaskRun::finished(bool waitForMainThread) { return end(TaskReport::finished, waitForMainThread); }
bool CWrapperObject::TaskRun::failed() { return end(TaskReport::failed, false); }
bool CWrapperObject::TaskRun::canceled() { return end(TaskReport::canceled, false); }

bool CWrapperObject::TaskRun::ended() const {
    std::lock_guard lock(mutex_);
    return state_ == State::ended;
}
