#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CTaskObject;

// The road by which every connector reports the life of a transfer task to
// the task centre. Called on the main thread only.
class CWrapperObjectDelegate {
public:
    virtual ~CWrapperObjectDelegate() = default;
    // A run (or a chained part) has begun.
    virtual void taskDidStarted(const std::shared_ptr<CTaskObject>& task) { (void)task; }
    // currentSize, totalSize and taskProgress have new values.
    virtual void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) { (void)task; }
    virtual void taskDidFinished(const std::shared_ptr<CTaskObject>& task) { (void)task; }
    // errorCode says why.
    virtual void taskDidFailed(const std::shared_ptr<CTaskObject>& task) { (void)task; }
    virtual void taskDidCanceled(const std::shared_ptr<CTaskObject>& task) { (void)task; }
};

// The base of every service connector: its delegate, the delivery of task
// reports on the main thread, and the table through which task records find
// the connector of their service.
class CWrapperObject : public std::enable_shared_from_this<CWrapperObject> {
public:
    // The connectors by service, held by the current owner.
    struct Registry;
    CWrapperObject() = default;
    virtual ~CWrapperObject() = default;
    CWrapperObject(const CWrapperObject&) = delete;
    CWrapperObject& operator=(const CWrapperObject&) = delete;

    std::weak_ptr<CWrapperObjectDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CWrapperObjectDelegate> delegate);

    // The empty text for 2, 3, 4, 5, 501 and 502; absent for every other number.
    virtual std::optional<std::string> errorInfoWithErrorNumber(uint64_t number) const;

    // Takes a task and begins its transfer; true when taken. The FTP, FTPS
    // and SFTP connectors take every task and report a failure found before
    // the transfer begins as a failed report.
    virtual bool startTask(const std::shared_ptr<CTaskObject>& task) {
        (void)task;
        return false;
    }
    // Asks the running transfer to end.
    virtual bool cancelTask(const std::shared_ptr<CTaskObject>& task) {
        (void)task;
        return false;
    }

    enum class TaskReport { started, progress, finished, failed, canceled };

    // The reports of one run, kept in order: one start, any number of
    // progress reports, exactly one end report. A failure without a start is a
    // failure found before the transfer began. A start after an end begins
    // the next run (or the next part of a chain). Reports out of that order
    // are dropped; each call answers whether its report was sent. Apply the
    // matching ending transition to the task before sending an end report.
    //
    // Progress goes through the run's slot and never waits for the main
    // thread: the worker sets the task's sizes and fraction and calls
    // progress(), which queues one delivery unless one is already queued.
    // Deliveries come at most kProgressInterval apart: one asked for sooner
    // is held until then, so a fast transfer wakes the main thread a few
    // dozen times a second rather than once a block. The delivery reads the
    // task as it is when the main loop takes it, so the newest values win,
    // an older value never follows a newer one, and the values set before an
    // end report are delivered before that report (a held delivery is sent
    // at once when the end report is admitted).
    class TaskRun {
    public:
        TaskRun(std::shared_ptr<CWrapperObject> connector, std::shared_ptr<CTaskObject> task);
        bool started();
        bool progress();
        // waitForMainThread: the finished part of a chain with a next part
        // waits until the task centre has handled it.
        bool finished(bool waitForMainThread = false);
        bool failed();
        bool canceled();
        bool ended() const;
        const std::shared_ptr<CTaskObject>& task() const { return task_; }
        // The order check alone, for a connector that carries the report to
        // the main thread itself (progress goes through postProgress): true
        // when the report may be sent (and counts as sent). An admitted end report first sends a held
        // progress delivery, so it reaches the main thread before the end.
        bool admit(TaskReport report);
        // The shortest time between two progress deliveries, in seconds.
        static constexpr double kProgressInterval = 1.0 / 30;
        // A progress report for such a connector: admits it and hands
        // deliver to the main thread through the run's slot unless a delivery
        // is already queued, in one step, so that an end report admitted on
        // another thread meanwhile is never overtaken by it. On the main
        // thread it runs at once. Answers whether the report was admitted.
        bool postProgress(std::function<void()> deliver);

    private:
        enum class State { idle, running, ended };
        bool send(TaskReport report, bool wait);
        // Sends a held progress delivery now.
        void releaseHeldProgress();

        // The progress slot, shared with its queued delivery, which may run
        // after the run is gone.
        struct ProgressSlot {
            std::atomic<bool> queued{false};
            std::mutex mutex;
            double lastDelivery = -1.0e9;  // on the main loop's clock
            std::function<void()> held;   // a delivery waiting for its time
        };
        static std::function<void()> progressDelivery(std::shared_ptr<ProgressSlot> slot, std::function<void()> deliver);

        std::weak_ptr<CWrapperObject> connector_;
        std::shared_ptr<CTaskObject> task_;
        mutable std::mutex mutex_;
        State state_ = State::idle;
        std::shared_ptr<ProgressSlot> progress_ = std::make_shared<ProgressSlot>();
    };

    // The run of a task this connector has taken, from its start request to
    // the end of its worker: every report of that run passes through it.
    // Beginning a run replaces an earlier one of the same task; ending one
    // forgets it unless a newer run replaced it meanwhile.
    std::shared_ptr<TaskRun> beginTaskRun(const std::shared_ptr<CTaskObject>& task);
    std::shared_ptr<TaskRun> taskRunOf(const std::shared_ptr<CTaskObject>& task) const;
    void endTaskRun(const std::shared_ptr<TaskRun>& run);

    // A failure found before the transfer began (a host name that does not
    // resolve: code 13): sets the error code, applies the failed transition
    // and sends one failure report, without a start report (through the
    // task's run when one is in flight).
    void failTaskBeforeStart(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode);

    // The connector that task records of a service hand themselves to, by the
    // service's mode bit. Connectors install themselves when made; until then
    // a service has none.
    static void installConnector(uint64_t serviceBit, std::shared_ptr<CWrapperObject> connector);
    static void removeConnector(uint64_t serviceBit);
    static std::shared_ptr<CWrapperObject> installedConnector(uint64_t serviceBit);

protected:
    // Hands one report to the delegate on the main thread (dropped when no
    // delegate is set by then). From another thread it returns at once,
    // except with waitForMainThread, which returns once the main thread has
    // handled the report; progress on the main thread is delivered at once. Reports posted from one thread
    // arrive in the order posted. Connectors send their reports through a
    // TaskRun, which keeps the order of a run; this is its way to the main
    // thread.
    void postTaskReport(TaskReport report, const std::shared_ptr<CTaskObject>& task, bool waitForMainThread = false);
    // The one dispatch of a task report to the delegate (main thread).
    void deliverTaskReport(TaskReport report, const std::shared_ptr<CTaskObject>& task);

private:
    mutable std::mutex mutex_;
    std::weak_ptr<CWrapperObjectDelegate> delegate_;
    std::map<const CTaskObject*, std::shared_ptr<TaskRun>> runs_;
};
