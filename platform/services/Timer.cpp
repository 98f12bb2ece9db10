/*
 * Registers a timer with the main run loop and runs its callback, either when the loop finds it
 * due or when fire() is called. Callbacks are copied under the timer's mutex but run without it,
 * so they may call invalidate(), which takes that mutex itself.
 */
#include "platform/services/Timer.h"

#include "platform/services/RunLoop.h"

#include <cmath>

namespace platform {
namespace {
constexpr double kMinimumInterval = 0.0001;
}

Timer::Timer(Private, double interval, bool repeats, Callback callback)
    : interval_(std::isnan(interval) || interval < kMinimumInterval ? kMinimumInterval : interval),
      repeats_(repeats),
      callback_(std::move(callback)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Callback callback) {
    auto timer = std::make_shared<Timer>(Private{}, interval, repeats, std::move(callback));
    RunLoop::main().scheduleTimer(timer, timer->interval_);
    return timer;
}

void Timer::invalidate() {
    Callback released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        valid_.store(false);
        released = std::move(callback_);
        callback_ = nullptr;
    }
    RunLoop::main().removeTimer(this);
    // `released` (and whatever it captured) goes here, outside both locks.
}

// Answers whether the timer goes on: false for a one-shot, or when it was invalidated before or
// during the callback.
bool Timer::fireFromLoop() {
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!valid_.load()) return false;
        callback = callback_;  // a copy: the callback may invalidate its own timer
    }
    if (callback) callback(*this);
    if (!repeats_ && valid_.load()) invalidate();
    return repeats_ && valid_.load();
}

// Runs the callback at once on the calling thread; a repeating timer keeps its place in the loop.
void Timer::fire() {
    if (!valid_.load()) return;
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
    }
    if (callback) callback(*this);
    if (!repeats_) invalidate();
}

}  // namespace platform
