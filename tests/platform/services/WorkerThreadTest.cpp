/*
 * Checks the life of a worker thread: creation, start, cancelling, early exit, joining and the
 * count of live workers. Bodies report through locals captured by reference, which are read after
 * a join or once a polled condition holds. Cancelling sets a state that the body has to ask for,
 * while exitCurrent leaves the body by throwing ThreadExit.
 */
#include "MainLoopFixture.h"

#include "platform/services/WorkerThread.h"

#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using platform::ThreadExit;
using platform::WorkerThread;

namespace {

class WorkerThreadTest : public quilltest::MainLoopFixture {};

// Polls up to 10000 times with a sleep of 1 ms between, so it gives up after ten seconds or a
// little more. It does not tell whether the condition held, so a caller that depends on it must
// check again.
void waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 10000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(WorkerThreadTest, KnowsItselfAndItsNameCutForTheSystem) {
    struct Case { std::string name; std::string systemName; };
    // The system name holds at most 15 bytes plus its end mark on Linux, so twenty characters or
    // more lose their tail there. name() still answers the full text.
    const Case cases[] = {
        {"short", "short"},
        {"0123456789abcdefXYZ", "0123456789abcde"},
        // 14 bytes then a two-byte character: cut before it, not through it.
        {"abcdefghijklmn\xc3\xa9xyz", "abcdefghijklmn"},
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3F2504E0-4F89-1"},
    };
    for (const Case& c : cases) {
        std::string seenName, seenSystem;
        bool sawItself = false;
        auto thread = WorkerThread::create(c.name, [&] {
            WorkerThread* me = WorkerThread::current();
            sawItself = me != nullptr;
            if (me) seenName = me->name();
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            seenSystem = buffer;
        });
        ASSERT_TRUE(thread->start());
        // The body writes to locals of this round, so they may be read, or go out of scope, once
        // the join has returned.
        thread->join();
        EXPECT_TRUE(sawItself);
        EXPECT_EQ(seenName, c.name);
        EXPECT_EQ(seenSystem, c.systemName) << c.name;
        EXPECT_TRUE(thread->isFinished());
    }
    EXPECT_EQ(WorkerThread::current(), nullptr) << "the main thread is no worker";
    EXPECT_FALSE(WorkerThread::currentIsCancelled());
}

TEST_F(WorkerThreadTest, CancelIsSeenByTheBodyAtItsOwnPoints) {
    std::atomic<bool> started{false};
    std::atomic<int> rounds{0};
    auto thread = WorkerThread::detachNewThread("canceller", [&] {
        started = true;
        // cancel() does not stop the thread by itself: the loop ends because it asks at the top of
        // each round.
        while (!WorkerThread::currentIsCancelled()) {
            ++rounds;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // Without this wait the cancel could come before the body runs, and the test would not show a
    // running loop being ended.
    waitFor([&] { return started.load(); });
    EXPECT_TRUE(thread->isExecuting());
    EXPECT_FALSE(thread->isCancelled());
    thread->cancel();
    thread->join();
    EXPECT_TRUE(thread->isCancelled());
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(thread->isExecuting());
}

TEST_F(WorkerThreadTest, ExitCurrentUnwindsThroughDestructorsAndPastOrdinaryCatches) {
    // Counts destructor runs: one guard sits in the inner function and one in the body, so a full
    // unwinding gives 2.
    struct Guard {
        std::atomic<int>* count;
        ~Guard() { ++*count; }
    };
    std::atomic<int> destroyed{0};
    std::atomic<bool> afterExit{false};
    std::atomic<bool> swallowed{false};
    std::atomic<bool> rethrown{false};
    auto deep = [&] {
        Guard inner{&destroyed};
        WorkerThread::exitCurrent();
    };
    auto thread = WorkerThread::detachNewThread("exiter", [&] {
        Guard outer{&destroyed};
        try {
            try {
                deep();
            } catch (const std::exception&) {
                swallowed = true;  // must not take the exit
            }
        } catch (const ThreadExit&) {
            // Stands before the catch-all because handlers are tried in order. The rethrow leaves
            // the whole try block, so the catch-all beside it does not see the exit either.
            rethrown = true;  // the documented way to let it pass a catch-all
            throw;
        } catch (...) {
            swallowed = true;
        }
        afterExit = true;
    });
    thread->join();
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_TRUE(rethrown.load());
    EXPECT_FALSE(swallowed.load());
    EXPECT_FALSE(afterExit.load());
    EXPECT_TRUE(thread->isFinished());
}

TEST_F(WorkerThreadTest, ADroppedThreadRunsOnAndIsFreedWhenItEnds) {
    std::atomic<bool> release{false};
    std::atomic<bool> bodyEnded{false};
    std::weak_ptr<WorkerThread> weak;
    {
        auto thread = WorkerThread::detachNewThread("detached", [&] {
            while (!release.load()) std::this_thread::yield();
            // The object is still alive here although nobody else holds it.
            bodyEnded = WorkerThread::current() != nullptr && !WorkerThread::current()->isCancelled();
        });
        // A weak pointer watches the object without keeping it alive, so it expires when the
        // worker's own hold is gone.
        weak = thread;
    }
    EXPECT_FALSE(weak.expired());
    release = true;
    waitFor([&] { return weak.expired(); });
    EXPECT_TRUE(weak.expired()) << "the worker must free itself when it ends";
    EXPECT_TRUE(bodyEnded.load());
}

// The application waits on the live count before it ends: it must count a
// worker nobody holds any more, one that ends through exitCurrent, and fall
// only once each body has ended.
TEST_F(WorkerThreadTest, TheLiveCountFollowsRunningBodiesWhoeverHoldsThem) {
    // The count covers the whole process, so the test compares with its value at the start and not
    // with zero.
    const size_t before = WorkerThread::liveCount();
    std::atomic<bool> release{false};
    auto held = WorkerThread::create("held", [&] {
        while (!release.load()) std::this_thread::yield();
    });
    EXPECT_EQ(WorkerThread::liveCount(), before) << "not started yet";
    ASSERT_TRUE(held->start());
    WorkerThread::detachNewThread("dropped", [&] {
        while (!release.load()) std::this_thread::yield();
        WorkerThread::exitCurrent();
    });
    // Read with no wait, so a worker must be counted by the time its start returns, not when its
    // body first runs.
    EXPECT_EQ(WorkerThread::liveCount(), before + 2);
    release = true;
    waitFor([&] { return WorkerThread::liveCount() == before; });
    EXPECT_EQ(WorkerThread::liveCount(), before);
    // The count falling back is the signal used here, so the finished state must be set no later
    // than that.
    EXPECT_TRUE(held->isFinished());
}

TEST_F(WorkerThreadTest, StartIsOnceAndJoinWithoutStartReturns) {
    std::atomic<int> runs{0};
    auto thread = WorkerThread::create("once", [&] { ++runs; });
    thread->join();  // never started: returns at once
    EXPECT_FALSE(thread->isFinished());
    EXPECT_TRUE(thread->start());
    // A second start answers true as well but must not run the body again; the count of 1 below
    // shows it.
    EXPECT_TRUE(thread->start());
    thread->join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThreadDeathTest, ExitCurrentOffAWorkerIsAProgrammingFault) {
    // The threadsafe style runs the test program anew for the dying child instead of going on from
    // a bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern looked for in what the child writes to its error output.
    EXPECT_DEATH(WorkerThread::exitCurrent(), "off a worker thread");
}

}  // namespace
