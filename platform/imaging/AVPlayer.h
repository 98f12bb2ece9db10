#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/imaging/AVPlayerItem.h"
#include "platform/imaging/CMTime.h"
#include "platform/services/KeyValueObservation.h"

namespace platform {

class Timer;

// A player of one item at a time, without sound: its time follows the main
// run loop's clock times the rate while the item is ready to play. At the
// item's end the rate drops to 0 and the item's end-of-play notification is
// posted. Periodic observers are called on the main loop while time moves.
// Main thread.
class AVPlayer : public std::enable_shared_from_this<AVPlayer> {
public:
    static std::shared_ptr<AVPlayer> playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item);
    AVPlayer() = default;
    ~AVPlayer();
    AVPlayer(const AVPlayer&) = delete;
    AVPlayer& operator=(const AVPlayer&) = delete;

    const std::shared_ptr<AVPlayerItem>& currentItem() const { return item_; }
    // Takes the item (null: none) from its start; the rate stays.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item);

    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    float rate() const { return rate_; }
    void setRate(float rate);
    // The item's time; zero without an item.
    CMTime currentTime() const;
    // Moves to the time, kept within the item's duration.
    void seekToTime(const CMTime& time);

    // Calls the block every interval while time moves, with the current
    // time. An interval that is not a positive number is refused (null
    // token): it would call the block without end.
    using TimeObserverToken = std::shared_ptr<void>;
    TimeObserverToken addPeriodicTimeObserverForInterval(const CMTime& interval, std::function<void(CMTime)> block);
    void removeTimeObserver(const TimeObserverToken& token);
    size_t timeObserverCount() const { return observers_.size(); }

    // "currentItem", delivered at once and on every change.
    KeyValueObservers<std::shared_ptr<AVPlayerItem>>::Token observeCurrentItem(
        KeyValueObservers<std::shared_ptr<AVPlayerItem>>::Handler handler);

private:
    struct PeriodicObserver {
        double interval = 0;
        std::function<void(CMTime)> block;
        std::shared_ptr<Timer> timer;
    };
    bool moving() const;
    double seconds() const;
    double durationSeconds() const;
    // Restarts the end timer and the observers' timers after a change of
    // rate, position or item state.
    void reschedule();
    void stopTimers();
    void reachEnd();

    std::shared_ptr<AVPlayerItem> item_;
    KeyValueObservers<AVPlayerItemStatus>::Token itemStatus_;
    float rate_ = 0.0f;
    double position_ = 0.0;  // seconds at anchor_
    double anchor_ = 0.0;    // run-loop time of position_
    std::shared_ptr<Timer> endTimer_;
    std::vector<std::shared_ptr<PeriodicObserver>> observers_;
    KeyValueObservers<std::shared_ptr<AVPlayerItem>> itemObservers_;
};

}  // namespace platform
