#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

class Timer;

// The main run loop. One thread, the main thread, runs it: the thread that
// called bindToCurrentThread() (the application at start, each test in its
// SetUp). Other threads hand work to it with post() and postAndWait().
//
// Work comes in two kinds:
//  - posted tasks, run first in, first out;
//  - scheduled entries (timers and delayed performs), run when they fall due,
//    in due-time order and, for equal due times, in the order they were
//    scheduled.
// When both kinds are ready the loop alternates between them, so neither
// starves the other.
//
// The clock is either the real (monotonic) clock or a driven clock whose
// virtual time only moves when a test moves it (advanceBy) or when a run of
// the loop reaches an idle point with a scheduled entry pending (runUntil).
//
// Running the loop (runUntil, runUntilIdle, advanceBy, run) is allowed on the
// main thread only; from any other thread these calls do nothing and answer
// false. Runs may nest: a task may call runUntil() itself.
class RunLoop {
public:
    static RunLoop& main();
    // True on the thread bound with bindToCurrentThread().
    static bool isMainThread();
    // The main-thread rule of objects whose state belongs to the main thread
    // (the task centre, the alert register, the view tree): a call from any
    // other thread is a programming error that would corrupt that state
    // silently, so the process ends with a message naming the operation.
    static void requireMainThread(const char* owner, const char* operation);

    // Makes the calling thread the main thread.
    void bindToCurrentThread();

    // Queues a task for the main thread. Safe from any thread.
    void post(std::function<void()> task);
    // Wakes a runUntil that sleeps, so that it checks its condition now: for
    // a change another thread made without a post (a worker that ended).
    // Any thread.
    void wakeUp();

    // Runs the task on the main thread and returns once it has run. On the
    // main thread it runs inline at once. From another thread it blocks until
    // the main thread has run the task, so the main thread must be running the
    // loop (run, runUntil, advanceBy, runUntilIdle) or come to it later: a
    // worker that waits while the main thread waits for that worker deadlocks.
    // A task that is discarded unrun (an owner's start or end) releases its
    // waiter too.
    void postAndWait(std::function<void()> task);

    // Runs the action on the main thread after the delay (seconds; a negative
    // delay counts as 0). The target is kept alive until the action has run or
    // has been cancelled. Safe from any thread.
    void performAfterDelay(std::shared_ptr<void> target, double seconds, std::function<void()> action);
    // Drops every pending delayed perform made with this target (by address);
    // their targets are released. Safe from any thread.
    void cancelPreviousPerformRequests(const void* target);

    // Processes posted tasks and due entries until the condition holds (true)
    // or the timeout passes (false). The condition is checked before the first
    // task and after each one, and at least every 10 ms while the loop sleeps,
    // so a condition changed by another thread without a post is seen too.
    // An infinite timeout waits for as long as it takes.
    // Real clock: sleeps between events until the next due entry, a post, or
    //   the deadline.
    // Driven clock: when idle, virtual time jumps to the next due entry if it
    //   lies within the timeout; with none, the loop waits in real time, for at
    //   most timeoutSeconds, for tasks posted by other threads; when it gives
    //   up, virtual time stands at the deadline.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
    // Runs one event (a posted task or a due entry), waiting for one as
    // runUntil does for at most timeoutSeconds; answers whether one ran. For
    // callers that wait in a nested loop one event at a time.
    bool runOnce(double timeoutSeconds);
    // Runs posted tasks and entries due now until none is left; never sleeps,
    // never moves a driven clock.
    void runUntilIdle();
    // Runs the loop until stop() is called (from any thread, or from a task).
    // stop() ends the innermost run(); without a run() going it does nothing.
    void run();
    void stop();

    // Clock control. useDrivenClock() starts virtual time at 0; pending
    // entries keep their remaining delays across a switch of clocks.
    void useDrivenClock();
    void useRealClock();
    bool usesDrivenClock() const;
    // Driven clock: moves virtual time forward by the given seconds, running
    // everything that falls due on the way, in order, each with the clock set
    // to its due time (a repeating timer fires once per period in the span),
    // then the posted tasks. Real clock: runs the loop for that long.
    void advanceBy(double seconds);
    // Seconds on the current clock (monotonic; not a calendar date).
    double now() const;

    // Counts of pending work, for tests and diagnostics.
    size_t pendingTaskCount() const;
    size_t pendingScheduledCount() const;
    // How many events (posted tasks and due entries) the loop has run so far;
    // main thread only. A change tells that work ran since it was last read.
    uint64_t eventsRunCount() const { return eventsRun_; }

private:
    friend class Timer;
    // An owner starts and ends with an empty main loop.
    friend class InstanceOwner;
    struct Entry {
        std::function<void()> action;
        std::shared_ptr<void> target;        // kept alive until fired or cancelled
        const void* targetKey = nullptr;     // set for delayed performs only
        std::shared_ptr<Timer> timer;        // set for timers
    };
    using Key = std::pair<double, uint64_t>;  // due time, sequence

    RunLoop() = default;
    // Drops every posted task and scheduled entry (invalidating timers,
    // releasing perform targets and postAndWait waiters) and returns to the
    // real clock. The main thread stays bound.
    void discardPendingWork();
    double nowLocked() const;
    void scheduleLocked(double due, Entry entry);
    // Timer support.
    void scheduleTimer(const std::shared_ptr<Timer>& timer, double interval);
    void removeTimer(const Timer* timer);
    // Runs one ready item; false when nothing was ready.
    bool runOne();
    bool onMainThread() const;
    void convertClockLocked(bool driven);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::map<Key, Entry> scheduled_;
    uint64_t sequence_ = 0;
    bool preferScheduled_ = false;
    uint64_t foreignPosts_ = 0;  // posts from other threads; guarded by mutex_
    std::atomic<uint64_t> wakeUps_{0};  // wakeUp() calls; changed under mutex_
    uint64_t eventsRun_ = 0;  // main thread only
    bool driven_ = false;
    double virtualNow_ = 0.0;
    std::atomic<std::thread::id> mainThread_{};
    std::vector<std::shared_ptr<std::atomic<bool>>> runs_;  // stop flags of nested run() calls
};

}  // namespace platform
