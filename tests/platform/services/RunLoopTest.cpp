/*
 * Exercises the main run loop: posted tasks, delayed performs, timers, nested runs and hand-over
 * from worker threads. Posted tasks run in queue order, while delayed entries wait for their due
 * time; runUntil and runOnce serve both kinds. Many tests switch to the driven clock first, so
 * time moves through advanceBy or a jump to the next due entry, and exact times can be compared
 * without sleeping. Where a worker waits for the main thread, the loop must run, or its owner must
 * end, before the worker is joined.
 */
#include "MainLoopFixture.h"

#include "platform/services/RunLoop.h"
#include "platform/services/Timer.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using platform::RunLoop;
using platform::Timer;

namespace {

class RunLoopTest : public quilltest::MainLoopFixture {};

// An object that records its death, to see who keeps it alive.
struct Tracked {
    // The flag lives outside the object, so it can still be read once the destructor has set it.
    std::atomic<bool>* died;
    explicit Tracked(std::atomic<bool>* flag) : died(flag) {}
    ~Tracked() { died->store(true); }
};

TEST_F(RunLoopTest, PostedTasksRunInOrderOnTheMainThreadWhoeverPosts) {
    constexpr int kThreads = 4, kPerThread = 200;
    std::vector<std::vector<int>> seen(kThreads);
    // Atomic because it counts the failing case, tasks run on other threads. The lists and total
    // are plain, since the tasks are expected on the main thread alone.
    std::atomic<int> offMain{0};
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                loop().post([&, t, i] {
                    if (!RunLoop::isMainThread()) ++offMain;
                    seen[t].push_back(i);
                    ++total;
                });
            }
        });
    }
    // The loop runs before the join, so tasks are taken while the posters are still adding more.
    // It ends at 4 * 200 = 800 tasks, or fails after 10 seconds.
    EXPECT_TRUE(loop().runUntil([&] { return total == kThreads * kPerThread; }, 10));
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(offMain.load(), 0);
    // Order is checked within one poster; how the posters interleave is left open.
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST_F(RunLoopTest, DueEntriesFireInDueTimeThenInsertionOrderWithTheClockAtTheirDueTime) {
    loop().useDrivenClock();
    std::vector<std::pair<std::string, double>> fired;
    // The inner lambda holds its own copy of the name because it outlives this call. It reads the
    // clock when it fires, so the list shows the due time and not the end of the span.
    auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, loop().now()); }; };
    struct Case { const char* name; double delay; bool timer; };
    const Case cases[] = {
        {"c", 0.3, false}, {"a", 0.1, false}, {"b1", 0.2, false}, {"b2-timer", 0.2, true},
        {"b3", 0.2, false}, {"zero", 0.0, false}, {"negative", -1.0, false},
    };
    for (const Case& c : cases) {
        if (c.timer) {
            Timer::scheduledTimer(c.delay, false, [f = record(c.name)](Timer&) { f(); });
        } else {
            loop().performAfterDelay(nullptr, c.delay, record(c.name));
        }
    }
    loop().advanceBy(1.0);
    // A negative delay counts as zero, so "negative" fires at 0.0, behind "zero", which was added
    // earlier. The three entries at 0.2 keep their insertion order although one of them is a
    // timer.
    const std::vector<std::pair<std::string, double>> expected = {
        {"zero", 0.0}, {"negative", 0.0}, {"a", 0.1}, {"b1", 0.2}, {"b2-timer", 0.2}, {"b3", 0.2}, {"c", 0.3}};
    ASSERT_EQ(fired.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first) << "position " << i;
        EXPECT_DOUBLE_EQ(fired[i].second, expected[i].second) << fired[i].first;
    }
    // The last entry fires at 0.3, yet the clock goes on to the end of the span.
    EXPECT_DOUBLE_EQ(loop().now(), 1.0);
}

TEST_F(RunLoopTest, AdvanceByRunsOnlyWhatFallsDueWithinTheSpan) {
    loop().useDrivenClock();
    int fired = 0;
    loop().performAfterDelay(nullptr, 1.0, [&] { ++fired; });
    loop().advanceBy(0.999);
    EXPECT_EQ(fired, 0);
    // Brings the clock to 1.0 exactly: an entry due at the very end of the span still fires.
    loop().advanceBy(0.001);
    EXPECT_EQ(fired, 1);
    // An entry scheduled by a firing entry, due within the same span, fires too.
    loop().performAfterDelay(nullptr, 0.5, [&] { loop().performAfterDelay(nullptr, 0.5, [&] { fired += 10; }); });
    // The clock goes from 1.0 to 2.0. The outer entry fires at 1.5 and its delay counts from
    // there, so the inner one is due at 2.0, just inside the span: 1 + 10 = 11.
    loop().advanceBy(1.0);
    EXPECT_EQ(fired, 11);
}

TEST_F(RunLoopTest, PerformAfterDelayKeepsItsTargetAliveUntilItFires) {
    loop().useDrivenClock();
    std::atomic<bool> died{false};
    bool ran = false;
    {
        // Once this block ends, the loop holds the last reference. The target must therefore live
        // at 1.0 and be gone after firing at 2.0.
        auto target = std::make_shared<Tracked>(&died);
        loop().performAfterDelay(target, 2.0, [&] { ran = true; });
    }
    loop().advanceBy(1.0);
    EXPECT_FALSE(died.load());
    loop().advanceBy(1.0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(died.load());
}

TEST_F(RunLoopTest, CancelDropsOnlyThatTargetsPerformsAndReleasesIt) {
    loop().useDrivenClock();
    std::atomic<bool> died{false};
    auto keep = std::make_shared<int>(0);
    std::vector<std::string> fired;
    {
        auto target = std::make_shared<Tracked>(&died);
        loop().performAfterDelay(target, 0.5, [&] { fired.push_back("cancelled-1"); });
        loop().performAfterDelay(target, 1.5, [&] { fired.push_back("cancelled-2"); });
        loop().performAfterDelay(keep, 1.0, [&] { fired.push_back("other"); });
        // A timer is not a perform: cancelling a target leaves timers alone.
        Timer::scheduledTimer(1.0, false, [&](Timer&) { fired.push_back("timer"); });
        // Requests are matched by the target's address, so "other", which has a different target,
        // stays. The local pointer still holds the object here; it dies at the end of the block if
        // the loop has let go of both references.
        loop().cancelPreviousPerformRequests(target.get());
    }
    EXPECT_TRUE(died.load()) << "a cancelled perform must release its target";
    loop().advanceBy(2.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"other", "timer"}));
}

TEST_F(RunLoopTest, ATargetWhoseDestructorCancelsDoesNotDeadlock) {
    loop().useDrivenClock();
    struct SelfCancelling {
        // Calls back into the loop from a destructor. This would hang if the loop dropped a last
        // reference while holding a lock that the cancel needs.
        ~SelfCancelling() { RunLoop::main().cancelPreviousPerformRequests(this); }
    };
    {
        auto target = std::make_shared<SelfCancelling>();
        loop().performAfterDelay(target, 1.0, [] {});
        loop().performAfterDelay(target, 2.0, [] {});
        // The local pointer keeps the target alive during this call, so the destructor runs after
        // it and finds nothing left to cancel.
        loop().cancelPreviousPerformRequests(target.get());
    }
    auto second = std::make_shared<SelfCancelling>();
    loop().performAfterDelay(second, 1.0, [] {});
    // Now the loop has the last reference, which moves the destructor into advanceBy below.
    second.reset();
    loop().advanceBy(1.0);  // the target dies after firing, inside the loop
    EXPECT_EQ(loop().pendingScheduledCount(), 0u);
}

TEST_F(RunLoopTest, PostAndWaitFromAWorkerBlocksUntilTheMainThreadRanIt) {
    std::atomic<bool> ranOnMain{false};
    int value = 0;  // written on the main thread, read by the worker after the wait
    std::atomic<int> seenByWorker{-1};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int i = 1; i <= 50; ++i) {
            loop().postAndWait([&, i] {
                ranOnMain = RunLoop::isMainThread();
                value = i;
            });
            // On a mismatch the worker stops and leaves the wrong value in seenByWorker, so the
            // final comparison with 50 fails and shows it.
            if (value != i) {
                seenByWorker = value;
                break;
            }
            seenByWorker = i;
        }
        workerDone = true;
    });
    // The worker blocks until the main thread runs its task, so the loop must run before the join;
    // joining first would hang both threads.
    EXPECT_TRUE(loop().runUntil([&] { return workerDone.load(); }, 10));
    worker.join();
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_EQ(seenByWorker.load(), 50);
}

TEST_F(RunLoopTest, PostAndWaitOnTheMainThreadRunsInlineAheadOfQueuedTasks) {
    std::vector<std::string> order;
    loop().post([&] { order.push_back("queued"); });
    // Waiting for the queue here would block the very thread that empties it. The task therefore
    // runs at once and overtakes the one posted earlier.
    loop().postAndWait([&] { order.push_back("inline"); });
    EXPECT_EQ(order, std::vector<std::string>{"inline"});
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "queued"}));
}

TEST_F(RunLoopTest, AnOwnersEndReleasesAWaitingWorkerWithoutRunningItsTask) {
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    // Declared outside the block so that the thread can be joined after the owner has ended.
    std::thread worker;
    {
        platform::InstanceOwner run;
        worker = std::thread([&] {
            loop().postAndWait([&] { ran = true; });
            returned = true;
        });
        while (loop().pendingTaskCount() == 0) std::this_thread::yield();
    }
    worker.join();  // would hang if the discarded task kept its waiter blocked
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(ran.load());
}

TEST_F(RunLoopTest, ANewOwnerStartsWithAnEmptyLoopOnTheRealClock) {
    loop().useDrivenClock();
    bool ran = false;
    loop().post([&] { ran = true; });
    loop().performAfterDelay(std::make_shared<int>(0), 1.0, [&] { ran = true; });
    // Creating the owner is what clears the queued task, the delayed perform and the driven clock
    // set up above.
    platform::InstanceOwner next;
    EXPECT_EQ(loop().pendingTaskCount(), 0u);
    EXPECT_EQ(loop().pendingScheduledCount(), 0u);
    EXPECT_FALSE(loop().usesDrivenClock());
    loop().runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, NestedRunUntilInsideATaskProcessesLaterWork) {
    loop().useDrivenClock();
    std::vector<std::string> order;
    loop().post([&] {
        order.push_back("outer-start");
        // The delayed entry writes to this local by reference. That works because the nested run
        // returns after the entry has fired.
        bool innerDone = false;
        loop().post([&] { order.push_back("posted-inside"); });
        loop().performAfterDelay(nullptr, 2.0, [&] {
            order.push_back("timer-inside");
            innerDone = true;
        });
        // "queued-after" was already in the queue when "posted-inside" was added, so the nested
        // run takes it first. With the queue empty, the clock jumps to 2.0 for the timer, and then
        // the outer task goes on.
        EXPECT_TRUE(loop().runUntil([&] { return innerDone; }, 5.0));
        order.push_back("outer-end");
    });
    loop().post([&] { order.push_back("queued-after"); });
    loop().runUntil([&] { return order.size() == 5; }, 10.0);
    EXPECT_EQ(order, (std::vector<std::string>{"outer-start", "queued-after", "posted-inside", "timer-inside",
                                               "outer-end"}));
}

TEST_F(RunLoopTest, RunOnceRunsASingleEventOrWaitsForOne) {
    loop().useDrivenClock();
    std::vector<int> ran;
    loop().post([&] { ran.push_back(1); });
    loop().post([&] { ran.push_back(2); });
    loop().performAfterDelay(nullptr, 3.0, [&] { ran.push_back(3); });
    // Runs the first task and leaves the second in the queue, though both are ready.
    EXPECT_TRUE(loop().runOnce(10.0));
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_TRUE(loop().runOnce(10.0));
    EXPECT_TRUE(loop().runOnce(10.0));  // idle: jumps to the delayed perform
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(loop().now(), 3.0);
    // Nothing is left to run, so the call gives up after its timeout and returns false.
    EXPECT_FALSE(loop().runOnce(0.01));
}

TEST_F(RunLoopTest, RunUntilUnderTheDrivenClockJumpsToDueEntriesOrTimesOut) {
    loop().useDrivenClock();
    bool fired = false;
    loop().performAfterDelay(nullptr, 5.0, [&] { fired = true; });
    EXPECT_TRUE(loop().runUntil([&] { return fired; }, 10.0));
    EXPECT_DOUBLE_EQ(loop().now(), 5.0);

    // Beyond the timeout: nothing fires, and virtual time stands at the deadline.
    bool late = false;
    loop().performAfterDelay(nullptr, 20.0, [&] { late = true; });
    // The clock stands at 5.0, so the entry is due at 25.0 and the deadline is 5.0 + 0.05 = 5.05.
    EXPECT_FALSE(loop().runUntil([&] { return late; }, 0.05));
    EXPECT_FALSE(late);
    EXPECT_DOUBLE_EQ(loop().now(), 5.05);
}

TEST_F(RunLoopTest, RunUntilUnderTheDrivenClockWaitsForPostsFromWorkers) {
    loop().useDrivenClock();
    bool delivered = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop().post([&] { delivered = true; });
    });
    EXPECT_TRUE(loop().runUntil([&] { return delivered; }, 10.0));
    worker.join();
    // The worker slept in real time; waiting for it must not move the virtual clock.
    EXPECT_DOUBLE_EQ(loop().now(), 0.0);
}

// A worker's reply that arrives late in the virtual span sets a short timer
// that lies past the original deadline: the span counts again from the reply,
// rather than leaving the loop to wait out the whole real timeout.
TEST_F(RunLoopTest, ATimerSetByALateReplyFromAWorkerStillFiresUnderTheDrivenClock) {
    loop().useDrivenClock();
    bool done = false;
    std::thread worker;
    loop().performAfterDelay(nullptr, 0.9, [&] {
        worker = std::thread([&] {
            loop().post([&] { loop().performAfterDelay(nullptr, 0.2, [&] { done = true; }); });
        });
    });
    // The reply is handled at 0.9, so its timer is due at 0.9 + 0.2 = 1.1, past the first deadline
    // of 1.0. Counted again from the reply, the span reaches 1.9 and the timer fits.
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 1.0));
    worker.join();
    EXPECT_DOUBLE_EQ(loop().now(), 1.1);
}

TEST_F(RunLoopTest, RunUntilUnderTheRealClockSleepsUntilATimerAndTimesOut) {
    bool fired = false;
    Timer::scheduledTimer(0.02, false, [&](Timer&) { fired = true; });
    EXPECT_TRUE(loop().runUntil([&] { return fired; }, 10.0));
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.02));
}

TEST_F(RunLoopTest, RunUntilSeesAConditionChangedByAnotherThreadWithoutAPost) {
    std::atomic<bool> flag{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag = true;
    });
    // No post wakes the loop, so it has to look at the condition again by itself before the 10
    // seconds are over.
    EXPECT_TRUE(loop().runUntil([&] { return flag.load(); }, 10.0));
    worker.join();
}

TEST_F(RunLoopTest, StopFromAWorkerEndsRunAndStopEndsOnlyTheInnermostRun) {
    std::atomic<bool> running{false};
    std::thread worker([&] {
        while (!running.load()) std::this_thread::yield();
        loop().stop();
    });
    // The flag is set by a task, so the worker cannot call stop before run has begun to process
    // the queue.
    loop().post([&] { running = true; });
    loop().run();  // returns only when the worker stops it
    worker.join();

    std::vector<std::string> order;
    loop().post([&] {
        // This stop runs inside the nested run and ends that one alone. The outer task then
        // continues and posts a second stop, which ends the outer run.
        loop().post([&] { loop().stop(); });
        loop().run();
        order.push_back("inner-ended");
        loop().post([&] { loop().stop(); });
    });
    loop().run();
    order.push_back("outer-ended");
    EXPECT_EQ(order, (std::vector<std::string>{"inner-ended", "outer-ended"}));
}

TEST_F(RunLoopTest, SwitchingClocksKeepsRemainingDelays) {
    int fired = 0;
    loop().performAfterDelay(nullptr, 100.0, [&] { ++fired; });
    loop().useDrivenClock();
    // The entry was set under the real clock with 100 seconds to go, and those carry over: 99
    // virtual seconds are too few, and one more fires it.
    loop().advanceBy(99.0);
    EXPECT_EQ(fired, 0);
    loop().advanceBy(1.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, RunningTheLoopOffTheMainThreadDoesNothing) {
    bool ran = false;
    loop().post([&] { ran = true; });
    std::atomic<bool> answer{true};
    std::thread other([&] {
        // Returns false although the condition is true, because the call comes from the wrong
        // thread. The answer starts as true, so a false can come from this call alone.
        answer = loop().runUntil([] { return true; }, 1.0);
        loop().runUntilIdle();
    });
    other.join();
    EXPECT_FALSE(answer.load());
    EXPECT_FALSE(ran);
    // The refused calls left the task in the queue, and the main thread can still run it.
    loop().runUntilIdle();
    EXPECT_TRUE(ran);
}

}  // namespace
