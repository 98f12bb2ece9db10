/*
 * Runs work on one main thread from two queues: tasks_ in posting order and scheduled_ by due
 * time, for delayed calls and timers. Other threads may add work under mutex_ and signal wake_,
 * but callbacks run only in runOne, with the mutex released so that they can post or schedule in
 * turn. Time is either the real clock or a driven one, whose virtual time jumps to the next due
 * entry instead of waiting for it. runUntil is the waiting loop beneath runOnce and run; the first
 * thread to run the loop becomes the main thread if none was bound.
 */
#include "platform/services/RunLoop.h"

#include "platform/services/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace platform {
namespace {

double realSeconds() {
    using namespace std::chrono;
    // The first call fixes the zero point, so real times are seconds since then.
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

// Releases a postAndWait waiter when destroyed, whether or not its task ran.
struct WaitState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

// Its destructor does the signalling, so a waiter is freed when the task has run, when it throws
// and when it is discarded unrun.
struct WaitRelease {
    std::shared_ptr<WaitState> state;
    explicit WaitRelease(std::shared_ptr<WaitState> s) : state(std::move(s)) {}
    WaitRelease(const WaitRelease&) = delete;
    WaitRelease& operator=(const WaitRelease&) = delete;
    ~WaitRelease() {
        // The flag changes under the waiter's mutex; otherwise the signal could fall between its
        // test of finished and its sleep, and be lost.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->finished = true;
        state->done.notify_all();
    }
};

}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // never destroyed: workers may post during exit
    return *loop;
}

bool RunLoop::isMainThread() { return main().onMainThread(); }

void RunLoop::requireMainThread(const char* owner, const char* operation) {
    // As with running the loop, the first thread to use it becomes the main
    // thread when none was bound.
    RunLoop& loop = main();
    if (loop.mainThread_.load() == std::thread::id()) loop.bindToCurrentThread();
    if (loop.onMainThread()) return;
    std::fprintf(stderr, "%s::%s called off the main thread\n", owner, operation);
    std::abort();
}

bool RunLoop::onMainThread() const { return mainThread_.load() == std::this_thread::get_id(); }

void RunLoop::bindToCurrentThread() { mainThread_.store(std::this_thread::get_id()); }

double RunLoop::nowLocked() const { return driven_ ? virtualNow_ : realSeconds(); }

double RunLoop::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nowLocked();
}

bool RunLoop::usesDrivenClock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return driven_;
}

void RunLoop::post(std::function<void()> task) {
    if (!task) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        // runUntil compares this count to notice posts from other threads and extend a driven
        // deadline; posts from the main thread do not count.
        if (!onMainThread()) ++foreignPosts_;
    }
    wake_.notify_all();
}

void RunLoop::postAndWait(std::function<void()> task) {
    if (!task) return;
    // Waiting here would block the very thread that has to run the task, so it runs at once, ahead
    // of tasks already queued.
    if (onMainThread()) {
        task();
        return;
    }
    auto state = std::make_shared<WaitState>();
    // Shared because a std::function must be copyable and WaitRelease is not; the last copy to go
    // releases the waiter.
    auto release = std::make_shared<WaitRelease>(state);
    post([task = std::move(task), release]() mutable {
        task();
        // Destroys the callable and its captures before the waiter can wake, since they may refer
        // to things on the waiter's stack.
        task = nullptr;
    });
    release.reset();  // the posted task now holds the only release
    std::unique_lock<std::mutex> lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
}

// The caller holds mutex_. The sequence number keeps entries with equal due times in the order
// they were added, and keeps their keys distinct, without which emplace would drop the second one.
void RunLoop::scheduleLocked(double due, Entry entry) {
    scheduled_.emplace(Key{due, sequence_++}, std::move(entry));
}

void RunLoop::performAfterDelay(std::shared_ptr<void> target, double seconds, std::function<void()> action) {
    if (!action) return;
    if (!(seconds > 0.0)) seconds = 0.0;  // also catches NaN
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry entry;
        // The raw address is only compared, in cancelPreviousPerformRequests. It is taken before
        // the move, which empties target; the entry then keeps the target alive until it runs or
        // is dropped.
        entry.targetKey = target.get();
        entry.target = std::move(target);
        entry.action = std::move(action);
        scheduleLocked(nowLocked() + seconds, std::move(entry));
    }
    wake_.notify_all();
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    if (!target) return;
    std::vector<Entry> dropped;  // destroyed outside the lock: a target's destructor may call back
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = scheduled_.begin(); it != scheduled_.end();) {
            // Timers are passed over here; they leave the queue through removeTimer.
            if (!it->second.timer && it->second.targetKey == target) {
                dropped.push_back(std::move(it->second));
                it = scheduled_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void RunLoop::scheduleTimer(const std::shared_ptr<Timer>& timer, double interval) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry entry;
        entry.timer = timer;
        scheduleLocked(nowLocked() + interval, std::move(entry));
    }
    wake_.notify_all();
}

void RunLoop::removeTimer(const Timer* timer) {
    // As with cancelled requests, these are destroyed after the lock is released, since an entry
    // may hold the last reference to its timer.
    std::vector<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = scheduled_.begin(); it != scheduled_.end();) {
            if (it->second.timer.get() == timer) {
                dropped.push_back(std::move(it->second));
                it = scheduled_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Runs at most one task or one due entry and tells whether it did. It never waits and does not
// move the virtual clock.
bool RunLoop::runOne() {
    std::function<void()> task;
    Entry entry;
    double due = 0.0;
    bool haveEntry = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool entryReady = !scheduled_.empty() && scheduled_.begin()->first.first <= nowLocked();
        bool taskReady = !tasks_.empty();
        if (!entryReady && !taskReady) return false;
        bool takeEntry = entryReady && (!taskReady || preferScheduled_);
        // When both queues are ready they take turns, so neither starves the other: with three
        // tasks, two due entries and the flag false, the order is task, entry, task, entry, task.
        preferScheduled_ = !takeEntry;
        if (takeEntry) {
            auto it = scheduled_.begin();
            due = it->first.first;
            entry = std::move(it->second);
            scheduled_.erase(it);
            haveEntry = true;
        } else {
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
    }
    // Counted before the work runs; runOnce watches this number to learn that something happened.
    ++eventsRun_;
    if (!haveEntry) {
        task();
        return true;
    }
    if (entry.timer) {
        std::shared_ptr<Timer> timer = std::move(entry.timer);
        if (timer->fireFromLoop()) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The timer may have been invalidated from another thread meanwhile;
            // invalidate() removes it again in that case.
            double next = due + timer->timeInterval();
            double current = nowLocked();
            if (!driven_ && next <= current) {
                // Real clock: periods missed while the loop was busy are skipped.
                double missed = std::floor((current - due) / timer->timeInterval());
                // Keeps the timer on its original beat: due at 10 with interval 2 and the clock at
                // 15, two periods were missed, so the next is 10 + 3 * 2 = 16. The driven clock
                // skips none and would use 12.
                next = due + (missed + 1.0) * timer->timeInterval();
            }
            Entry again;
            again.timer = timer;
            scheduleLocked(next, std::move(again));
        }
        // Catches a timer invalidated between firing and being queued again. It stands outside the
        // locked block because removeTimer takes mutex_ itself.
        if (!timer->isValid()) removeTimer(timer.get());
    } else {
        entry.action();
    }
    return true;
}

// Returns the condition's last answer, or false off the main thread. The condition is called
// without mutex_ held, so it may use the loop's own methods.
bool RunLoop::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    if (mainThread_.load() == std::thread::id()) bindToCurrentThread();
    if (!onMainThread()) return false;
    if (std::isnan(timeoutSeconds) || timeoutSeconds < 0.0) timeoutSeconds = 0.0;
    const bool infinite = std::isinf(timeoutSeconds);
    using Clock = std::chrono::steady_clock;
    const auto slice = std::chrono::milliseconds(10);
    // An infinite timeout cannot be cast to the clock's integer ticks, so it is replaced by the
    // largest time point.
    const Clock::time_point realDeadline =
        infinite ? Clock::time_point::max()
                 : Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    // On the clock in use at the start. On the driven clock it is counted
    // again from the virtual time at which another thread's post arrived, so
    // that a timer set by a late reply from a worker still falls within it;
    // the real deadline bounds the whole wait.
    double deadline = now() + timeoutSeconds;
    uint64_t foreignSeen = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        foreignSeen = foreignPosts_;
    }

    for (;;) {
        // A wake-up after this point is seen below, before any sleep.
        const uint64_t wakeUpsSeen = wakeUps_.load();
        // Tested before each event, so the loop stops as soon as it holds and leaves the remaining
        // work queued.
        if (condition && condition()) return true;
        if (runOne()) continue;

        std::unique_lock<std::mutex> lock(mutex_);
        // Looks again under the lock for work that arrived after runOne. Posters need the same
        // mutex, so nothing can slip in between this test and the wait, which releases it.
        if (!tasks_.empty() || wakeUps_.load() != wakeUpsSeen) continue;
        const double current = nowLocked();
        const bool hasEntry = !scheduled_.empty();
        const double nextDue = hasEntry ? scheduled_.begin()->first.first : 0.0;
        if (hasEntry && nextDue <= current) continue;
        if (driven_) {
            if (foreignPosts_ != foreignSeen) {
                foreignSeen = foreignPosts_;
                // With a timeout of 5 begun at virtual time 0, a post seen at time 3 moves the
                // deadline from 5 to 8; the deadline never moves back.
                if (!infinite) deadline = std::max(deadline, current + timeoutSeconds);
            }
            if (hasEntry && nextDue <= deadline) {
                // Jumps straight to the entry's due time, so a delay of 30 seconds costs no real
                // waiting; the next turn runs the entry.
                virtualNow_ = nextDue;
                continue;
            }
            // Nothing due within the timeout: wait in real time for other
            // threads' posts (and for conditions they change).
            if (Clock::now() >= realDeadline) {
                // A wait that timed out has used up its whole timeout on the virtual clock as
                // well.
                if (!infinite && virtualNow_ < deadline) virtualNow_ = deadline;
                lock.unlock();
                return condition && condition();
            }
            Clock::time_point until = Clock::now() + slice;
            wake_.wait_until(lock, std::min(until, realDeadline));
            continue;
        }
        if (!infinite && current >= deadline) {
            lock.unlock();
            return condition && condition();
        }
        // Sleep until the next due entry, a post, or the deadline; in slices,
        // so that a condition changed by another thread without a post is
        // seen soon.
        double wakeAt = deadline;
        if (hasEntry && nextDue < wakeAt) wakeAt = nextDue;
        // An infinite span cannot be cast either, so one second takes its place; the slice cuts
        // the wait to 10 ms anyway.
        auto span = std::chrono::duration<double>(std::isinf(wakeAt) ? 1.0 : std::max(0.0, wakeAt - current));
        // The cast rounds down, so the small addition makes the sleep end just past the due time,
        // not just short of it.
        auto wait = std::chrono::duration_cast<Clock::duration>(span) + std::chrono::microseconds(50);
        wake_.wait_for(lock, std::min<Clock::duration>(wait, slice));
    }
}

void RunLoop::wakeUp() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Raised under the mutex, so runUntil either sees the new count before it sleeps or is
        // already waiting and gets the signal.
        wakeUps_.fetch_add(1);
    }
    wake_.notify_all();
}

bool RunLoop::runOnce(double timeoutSeconds) {
    const uint64_t before = eventsRun_;
    return runUntil([&] { return eventsRun_ != before; }, timeoutSeconds);
}

// Ends when nothing is ready now; entries due later stay queued. Tasks posted by the work it runs
// are run too, so work that keeps posting keeps it going.
void RunLoop::runUntilIdle() {
    if (mainThread_.load() == std::thread::id()) bindToCurrentThread();
    if (!onMainThread()) return;
    while (runOne()) {
    }
}

void RunLoop::run() {
    if (mainThread_.load() == std::thread::id()) bindToCurrentThread();
    if (!onMainThread()) return;
    // Each call has its own flag, so a nested run can end without ending the one around it.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_.push_back(stopped);
    }
    runUntil([&] { return stopped->load(); }, std::numeric_limits<double>::infinity());
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(runs_, stopped);
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (runs_.empty()) return;
        // Ends the innermost run, the last one added. With no run in progress stop() does nothing,
        // and a later run() is not affected.
        runs_.back()->store(true);
    }
    // Wakes a loop that sleeps on an empty queue; the empty task runs harmlessly.
    post([] {});
}

void RunLoop::advanceBy(double seconds) {
    if (mainThread_.load() == std::thread::id()) bindToCurrentThread();
    if (!onMainThread()) return;
    if (!(seconds > 0.0)) seconds = 0.0;
    if (!usesDrivenClock()) {
        runUntil([] { return false; }, seconds);
        return;
    }
    // Time moves from one due entry to the next, so callbacks see now() at their own due time.
    // Advancing by 10 from 0 with a timer of interval 4 set at 0 stops at 4 and 8 and ends at 10.
    const double target = now() + seconds;
    for (;;) {
        runUntilIdle();
        std::lock_guard<std::mutex> lock(mutex_);
        // A callback may have switched to the real clock, for which the target means nothing.
        if (!driven_) return;
        if (!tasks_.empty()) continue;
        if (!scheduled_.empty() && scheduled_.begin()->first.first <= target) {
            virtualNow_ = std::max(virtualNow_, scheduled_.begin()->first.first);
            continue;
        }
        if (virtualNow_ < target) virtualNow_ = target;
        return;
    }
}

// Moves the entries to the other clock with their remaining delay: at real time 100, an entry due
// at 103 becomes due at 3 on the driven clock, and an overdue one is due at once. Sequence numbers
// are kept, so ties keep their order. The caller holds mutex_.
void RunLoop::convertClockLocked(bool driven) {
    // Has to be read before driven_ changes, as the old due times are measured on the old clock.
    double from = nowLocked();
    double to = driven ? 0.0 : realSeconds();
    std::map<Key, Entry> moved;
    for (auto& [key, entry] : scheduled_) {
        moved.emplace(Key{to + std::max(0.0, key.first - from), key.second}, std::move(entry));
    }
    scheduled_ = std::move(moved);
    driven_ = driven;
    virtualNow_ = 0.0;
}

void RunLoop::useDrivenClock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        convertClockLocked(true);
    }
    wake_.notify_all();
}

void RunLoop::useRealClock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driven_) return;
        convertClockLocked(false);
    }
    wake_.notify_all();
}

// Empties both queues and returns the loop to the real clock. The queues are swapped out under the
// lock, and their contents are ended without it, because invalidating a timer calls back into the
// loop.
void RunLoop::discardPendingWork() {
    std::deque<std::function<void()>> tasks;
    std::map<Key, Entry> scheduled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks.swap(tasks_);
        scheduled.swap(scheduled_);
        driven_ = false;
        virtualNow_ = 0.0;
        preferScheduled_ = false;
    }
    for (auto& [key, entry] : scheduled) {
        if (entry.timer) entry.timer->invalidate();
    }
    // tasks and scheduled are destroyed here, outside the lock; discarded
    // postAndWait tasks release their waiters.
}

size_t RunLoop::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

// Counts delayed calls and timers together, whether due or not.
size_t RunLoop::pendingScheduledCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scheduled_.size();
}

}  // namespace platform
