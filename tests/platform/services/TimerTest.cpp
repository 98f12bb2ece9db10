/*
 * Checks the life of a timer: when it fires, what keeps it alive and what ends it. The fixture
 * puts the loop on the driven clock, so timers fire inside advanceBy at exact virtual times.
 * Timers end by firing once, by invalidation from the test, the callback or another thread, or
 * with their owner.
 */
#include "MainLoopFixture.h"

#include "platform/services/Timer.h"

#include <atomic>
#include <thread>
#include <vector>

using platform::Timer;

namespace {

class TimerTest : public quilltest::MainLoopFixture {
protected:
    void SetUp() override {
        MainLoopFixture::SetUp();
        loop().useDrivenClock();
    }
};

TEST_F(TimerTest, RepeatingTimerFiresOncePerPeriodWithinOneAdvance) {
    std::vector<double> times;
    auto timer = Timer::scheduledTimer(0.5, true, [&](Timer&) { times.push_back(loop().now()); });
    loop().advanceBy(3.0);
    // Six firings in 3.0 seconds at 0.5 apart; the last falls on the end of the span and still
    // counts.
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0, 1.5, 2.0, 2.5, 3.0}));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    loop().advanceBy(3.0);
    EXPECT_EQ(times.size(), 6u);
    EXPECT_EQ(loop().pendingScheduledCount(), 0u);
}

TEST_F(TimerTest, OneShotTimerFiresOnceAndIsThenReleasedByTheLoop) {
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduledTimer(1.0, false, [&](Timer&) { ++fired; });
        // A weak pointer watches the timer without keeping it alive, so after this block the
        // loop's reference is what counts.
        weak = timer;
    }
    EXPECT_FALSE(weak.expired()) << "the loop keeps a scheduled timer alive";
    loop().advanceBy(5.0);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, InvalidateInsideTheCallbackStopsItAndReleasesWhatItCaptured) {
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> weakOwner = owner;
    int fired = 0;
    Timer::scheduledTimer(1.0, true, [&, owner](Timer& timer) {
        // Ends the timer while its own callback is running: it fires at 1.0, 2.0 and 3.0, and the
        // other seven seconds add nothing.
        if (++fired == 3) timer.invalidate();
    });
    // Leaves the callback's copy as the last reference to the value.
    owner.reset();
    loop().advanceBy(10.0);
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(weakOwner.expired()) << "an invalidated timer must drop its callback";
}

TEST_F(TimerTest, InvalidateFromAnotherThreadBeforeItFalls) {
    int fired = 0;
    auto timer = Timer::scheduledTimer(1.0, true, [&](Timer&) { ++fired; });
    std::thread other([&] { timer->invalidate(); });
    // The join makes sure that the invalidation is complete before time moves.
    other.join();
    loop().advanceBy(5.0);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, TimersOfDifferentPeriodsInterleaveByDueTime) {
    std::vector<std::pair<char, double>> fired;
    auto fast = Timer::scheduledTimer(1.0, true, [&](Timer&) { fired.emplace_back('f', loop().now()); });
    auto slow = Timer::scheduledTimer(2.5, true, [&](Timer&) { fired.emplace_back('s', loop().now()); });
    loop().advanceBy(5.5);
    // At 5.0 both fall due; the slow timer was rescheduled (at 2.5) before the
    // fast one (at 4.0), so it goes first.
    const std::vector<std::pair<char, double>> expected = {{'f', 1.0}, {'f', 2.0}, {'s', 2.5}, {'f', 3.0},
                                                           {'f', 4.0}, {'s', 5.0}, {'f', 5.0}};
    EXPECT_EQ(fired, expected);
    fast->invalidate();
    slow->invalidate();
}

TEST_F(TimerTest, AnOwnersEndInvalidatesTheTimersItsObjectsScheduled) {
    std::shared_ptr<Timer> timer;
    {
        platform::InstanceOwner run;
        // The pointer outside the block keeps the object alive, so it can be asked afterwards
        // whether the owner's end made it invalid.
        timer = Timer::scheduledTimer(1.0, true, [](Timer&) {});
        EXPECT_TRUE(timer->isValid());
    }
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().pendingScheduledCount(), 0u);
}

}  // namespace
