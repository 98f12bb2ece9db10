// The decode budget: room waited for and given back, a lease grown only into
// room free now, and the cancellation of one job's decodes on a shared worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/imaging/DecodeBudget.h"
#include "platform/services/WorkerThread.h"

namespace {

using platform::DecodeBudget;

TEST(DecodeBudget, DecodesWaitForRoomAndNeverPassTheBudget) {
    EXPECT_FALSE(DecodeBudget::acquire(DecodeBudget::kBudgetBytes + 1));
    auto most = DecodeBudget::acquire(DecodeBudget::kBudgetBytes - 10);
    ASSERT_TRUE(most);
    EXPECT_TRUE(DecodeBudget::acquire(10));  // fits beside it, and is given back at once
    // One that does not fit waits until the room is given back...
    std::atomic<bool> got{false};
    auto waiter = platform::WorkerThread::create("waits", [&] { got = DecodeBudget::acquire(100).has_value(); });
    waiter->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(got.load());
    most.reset();
    waiter->join();
    EXPECT_TRUE(got.load());
    // ...and a cancelled one stops waiting with none.
    auto all = DecodeBudget::acquire(DecodeBudget::kBudgetBytes);
    ASSERT_TRUE(all);
    std::atomic<bool> cancelledGot{true};
    auto cancelled = platform::WorkerThread::create("cancelled", [&] {
        cancelledGot = DecodeBudget::acquire(100).has_value();
    });
    cancelled->start();
    cancelled->cancel();
    cancelled->join();
    EXPECT_FALSE(cancelledGot.load());
    all.reset();
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

TEST(DecodeBudget, ALeaseGrowsOnlyIntoRoomFreeNow) {
    auto lease = DecodeBudget::acquire(100);
    ASSERT_TRUE(lease);
    auto others = DecodeBudget::acquire(DecodeBudget::kBudgetBytes - 200);
    ASSERT_TRUE(others);
    EXPECT_TRUE(lease->tryGrow(100));
    EXPECT_EQ(lease->bytes(), 200u);
    EXPECT_EQ(DecodeBudget::inUse(), DecodeBudget::kBudgetBytes);
    // Full: no more, and no waiting for it.
    EXPECT_FALSE(lease->tryGrow(1));
    EXPECT_EQ(lease->bytes(), 200u);
    others.reset();
    EXPECT_FALSE(lease->tryGrow(DecodeBudget::kBudgetBytes));
    EXPECT_TRUE(lease->tryGrow(DecodeBudget::kBudgetBytes - 200));
    lease.reset();  // gives back all it grew to
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

// A thumbnail's job on a pool thread: its decodes stop once its own flag is
// set, even while they wait for room, and the worker runs on unstopped.
TEST(DecodeBudget, ACancellationStopsTheDecodesOfItsScopeOnly) {
    auto all = DecodeBudget::acquire(DecodeBudget::kBudgetBytes);
    ASSERT_TRUE(all);
    std::atomic<bool> flag{false};
    std::atomic<bool> waiting{false};
    bool got = true, stopped = false, cancelledAfter = true;
    auto worker = platform::WorkerThread::create("job", [&] {
        {
            DecodeBudget::Cancellation cancellation(flag);
            waiting = true;
            got = DecodeBudget::acquire(100).has_value();
            stopped = cancellation.stoppedADecode();
        }
        cancelledAfter = DecodeBudget::cancelled();
    });
    ASSERT_TRUE(worker->start());
    while (!waiting) std::this_thread::yield();
    flag = true;
    worker->join();
    EXPECT_FALSE(got);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(cancelledAfter);
    EXPECT_FALSE(worker->isCancelled());
    all.reset();
    // Unset, the flag stops nothing, and says so.
    std::atomic<bool> unset{false};
    DecodeBudget::Cancellation cancellation(unset);
    EXPECT_FALSE(DecodeBudget::cancelled());
    EXPECT_TRUE(DecodeBudget::acquire(100));
    EXPECT_FALSE(cancellation.stoppedADecode());
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

}  // namespace
