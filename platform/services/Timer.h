#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// A one-shot or repeating timer on the main run loop. The loop keeps a
// scheduled timer alive until it is invalidated (a one-shot timer is
// invalidated after it fires), so the caller may drop the returned pointer.
// invalidate() also releases the callback, which breaks any cycle through
// what it captured. Timers always run on the main thread, whoever schedules
// them.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules a timer that first fires `interval` seconds from now (a
    // repeating timer then every `interval` seconds; intervals below 0.1 ms
    // count as 0.1 ms).
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Callback callback);

    void invalidate();
    bool isValid() const { return valid_.load(); }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

    // Fires now, outside the schedule (a one-shot timer is invalidated).
    void fire();

private:
    struct Private {
        explicit Private() = default;
    };

public:
    Timer(Private, double interval, bool repeats, Callback callback);  // use scheduledTimer

private:
    friend class RunLoop;
    // Called by the run loop when the timer falls due; answers whether it
    // stays scheduled.
    bool fireFromLoop();

    const double interval_;
    const bool repeats_;
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;
    Callback callback_;
};

}  // namespace platform
