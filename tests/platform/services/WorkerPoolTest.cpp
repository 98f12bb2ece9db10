#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"

#include "ThreadsEndWithin.h"

using platform::WorkerPool;
using platform::WorkerThread;

namespace {

// A gate that jobs wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void waitForWaiting(int n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting >= n; });
    }
    void openNow() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(WorkerPool, ManyJobsShareAtMostTheMaximumOfThreads) {
    WorkerPool pool("test pool", 3);
    Gate gate;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pool.submit([&] {
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            if (WorkerThread::current() == nullptr) ADD_FAILURE() << "job off a WorkerThread";
            gate.pass();
            ++done;
        }));
    gate.waitForWaiting(3);  // three jobs run side by side, the rest wait
    EXPECT_EQ(pool.threadCount(), 3u);
    gate.openNow();
    pool.shutdown();  // joins; queued jobs not yet started are dropped
    EXPECT_LE(threads.size(), 3u);
    EXPECT_GE(done.load(), 3);
    EXPECT_FALSE(pool.submit([] {}));
}

TEST(WorkerPool, ExitCurrentEndsTheJobNotTheThread) {
    WorkerPool pool("exit pool", 1);
    std::atomic<int> after{0};
    std::atomic<bool> second{false};
    Gate gate;
    pool.submit([&] {
        WorkerThread::exitCurrent();
        ++after;  // never reached
    });
    pool.submit([&] {
        second = true;
        gate.pass();
    });
    gate.waitForWaiting(1);
    EXPECT_TRUE(second.load());
    EXPECT_EQ(after.load(), 0);
    EXPECT_EQ(pool.threadCount(), 1u);
    gate.openNow();
}

TEST(WorkerPool, ShutdownCancelsARunningJobAtItsNextCheck) {
    WorkerPool pool("cancel pool", 2);
    std::atomic<bool> started{false}, sawCancel{false};
    pool.submit([&] {
        started = true;
        while (!WorkerThread::currentIsCancelled()) std::this_thread::yield();
        sawCancel = true;
        WorkerThread::exitCurrent();
    });
    while (!started) std::this_thread::yield();
    pool.shutdown();
    EXPECT_TRUE(sawCancel.load());
}

TEST(WorkerPool, StopLetsIdleThreadsEndWithoutWaitingForThem) {
    const size_t before = WorkerThread::liveCount();
    WorkerPool pool("stop pool", 2);
    Gate gate;
    pool.submit([&] { gate.pass(); });
    pool.submit([&] { gate.pass(); });
    gate.waitForWaiting(2);
    EXPECT_EQ(WorkerThread::liveCount(), before + 2);
    gate.openNow();
    pool.stop();  // returns at once; the threads end on their own
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (WorkerThread::liveCount() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(WorkerThread::liveCount(), before);
    EXPECT_FALSE(pool.submit([] {}));
}

// A job still queued when the pool stops is dropped; what it captured may
// use the pool as it ends, so it ends after the pool's lock.
TEST(WorkerPool, AJobDroppedByStopEndsOutsideThePoolsLock) {
    struct Shared {
        WorkerPool pool{"test pool", 1};
        Gate gate;
    };
    struct AsksThePool {
        explicit AsksThePool(WorkerPool* asked) : pool(asked) {}
        ~AsksThePool() { pool->threadCount(); }
        WorkerPool* pool;
    };
    auto shared = std::make_shared<Shared>();
    const bool ended = quilltest::threadsEndWithin({[shared] {
        ASSERT_TRUE(shared->pool.submit([shared] { shared->gate.pass(); }));
        shared->gate.waitForWaiting(1);  // the one thread is busy: the next job waits in the queue
        auto asks = std::make_shared<AsksThePool>(&shared->pool);
        ASSERT_TRUE(shared->pool.submit([asks] {}));
        asks.reset();
        shared->pool.stop();
        shared->gate.openNow();
        shared->pool.shutdown();
    }});
    EXPECT_TRUE(ended) << "stopping the pool froze";
}

// Waits (without a clock of its own) until `done` holds; false after a
// minute, which only a fault reaches.
template <typename Done>
bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::yield();
    return true;
}

// A pool used now and then keeps no thread between its uses, so the
// application's workers all end once their work is done; each later job
// still runs, however its submission meets a thread on its way out.
TEST(WorkerPool, AnIdleEndingPoolKeepsNoThreadBetweenUsesAndLosesNoJob) {
    const size_t before = WorkerThread::liveCount();
    WorkerPool pool("idle end pool", 1, WorkerPool::Idle::End);
    Gate gate;
    pool.submit([&] { gate.pass(); });
    gate.waitForWaiting(1);
    EXPECT_EQ(WorkerThread::liveCount(), before + 1);
    gate.openNow();
    EXPECT_TRUE(waitFor([&] { return WorkerThread::liveCount() == before; }));

    std::atomic<int> done{0};
    constexpr int kJobs = 2000;
    std::thread submitter([&] {
        for (int i = 0; i < kJobs; ++i) {
            pool.submit([&] { ++done; });
            if (i % 7 == 0) std::this_thread::yield();
        }
    });
    submitter.join();
    EXPECT_TRUE(waitFor([&] { return done.load() == kJobs; })) << done.load() << " of " << kJobs << " jobs ran";
    EXPECT_TRUE(waitFor([&] { return WorkerThread::liveCount() == before; }));
    EXPECT_LE(pool.threadCount(), 1u);
}

TEST(WorkerPool, AStayingPoolKeepsItsThreadForLaterJobs) {
    const size_t before = WorkerThread::liveCount();
    WorkerPool pool("stay pool", 1);
    std::atomic<int> done{0};
    pool.submit([&] { ++done; });
    ASSERT_TRUE(waitFor([&] { return done.load() == 1 && pool.idleThreadCount() == 1; }));
    EXPECT_EQ(WorkerThread::liveCount(), before + 1);
    pool.shutdown();
}

}  // namespace
