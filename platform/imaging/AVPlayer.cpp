/*
 * Computes playback time on demand instead of counting it. position_ and anchor_ record where
 * playback stood and when, and seconds() adds the run-loop time since then multiplied by the rate.
 * A change of rate, position or item status sets a new anchor and then calls reschedule(), which
 * rebuilds the end timer and the observers' timers from that state. Timer and status callbacks
 * hold the player weakly, so it must be owned by a shared_ptr for them to reach it.
 */
#include "platform/imaging/AVPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/Timer.h"

namespace platform {

// Time scale of the times the player answers.
constexpr int32_t kPlayerTimeScale = 1000000000;

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(std::shared_ptr<AVPlayerItem> item) {
    auto player = std::make_shared<AVPlayer>();
    player->replaceCurrentItemWithPlayerItem(std::move(item));
    return player;
}

AVPlayer::~AVPlayer() {
    if (endTimer_) endTimer_->invalidate();
    for (auto& o : observers_)
        if (o->timer) o->timer->invalidate();
}

bool AVPlayer::moving() const {
    return rate_ != 0.0f && item_ && item_->status() == AVPlayerItemStatus::ReadyToPlay;
}

// An unknown or indefinite duration comes back as 0, so callers test isNumeric() before clamping
// to it; otherwise every position would collapse to 0.
double AVPlayer::durationSeconds() const {
    if (!item_) return 0.0;
    const double d = CMTimeGetSeconds(item_->duration());
    return std::isfinite(d) && d > 0 ? d : 0.0;
}

double AVPlayer::seconds() const {
    double s = position_;
    // With position_ 10, anchor_ 100, rate 2 and the loop's clock at 103, this gives 16. A
    // negative rate counts down, and the clamp below stops it at 0.
    if (moving()) s += (RunLoop::main().now() - anchor_) * rate_;
    const CMTime duration = item_ ? item_->duration() : kCMTimeInvalid;
    if (duration.isNumeric()) s = std::min(s, durationSeconds());
    return std::max(s, 0.0);
}

CMTime AVPlayer::currentTime() const {
    if (!item_) return kCMTimeZero;
    return CMTimeMakeWithSeconds(seconds(), kPlayerTimeScale);
}

void AVPlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item) {
    if (item == item_) return;
    stopTimers();
    itemStatus_.reset();
    item_ = std::move(item);
    position_ = 0.0;
    anchor_ = RunLoop::main().now();
    if (item_) {
        std::weak_ptr<AVPlayer> weak = weak_from_this();
        itemStatus_ = item_->observeStatus([weak](AVPlayerItemStatus) {
            if (auto player = weak.lock()) {
                // Time spent waiting for the item must not count as played, so the clock starts
                // from this moment.
                player->anchor_ = RunLoop::main().now();
                player->reschedule();
            }
        });
        item_->prepare();
    }
    // Keeps the player alive if a handler drops its last owner. lock() gives null where
    // shared_from_this() would throw for a player without a shared owner.
    auto keep = weak_from_this().lock();
    itemObservers_.changed(item_);
}

void AVPlayer::setRate(float rate) {
    if (!std::isfinite(rate)) rate = 0.0f;
    // Must come before the two assignments below, since seconds() still needs the old anchor and
    // rate.
    position_ = seconds();
    anchor_ = RunLoop::main().now();
    rate_ = rate;
    reschedule();
}

void AVPlayer::seekToTime(const CMTime& time) {
    double s = CMTimeGetSeconds(time);
    if (!std::isfinite(s)) return;
    s = std::max(s, 0.0);
    if (item_ && item_->duration().isNumeric()) s = std::min(s, durationSeconds());
    position_ = s;
    anchor_ = RunLoop::main().now();
    reschedule();
}

void AVPlayer::stopTimers() {
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    for (auto& o : observers_) {
        if (o->timer) o->timer->invalidate();
        o->timer.reset();
    }
}

void AVPlayer::reschedule() {
    stopTimers();
    if (!moving()) return;
    std::weak_ptr<AVPlayer> weak = weak_from_this();
    const CMTime duration = item_->duration();
    if (duration.isNumeric() && rate_ > 0.0f) {
        // At 40 of 60 seconds and rate 2, the timer fires after 10.
        const double remaining = std::max(0.0, (durationSeconds() - seconds()) / rate_);
        endTimer_ = Timer::scheduledTimer(remaining, false, [weak](Timer&) {
            if (auto player = weak.lock()) player->reachEnd();
        });
    }
    for (auto& o : observers_) {
        // The observer owns its timer, so a strong capture here would be a cycle that keeps both
        // alive.
        std::weak_ptr<PeriodicObserver> observer = o;
        o->timer = Timer::scheduledTimer(o->interval, true, [weak, observer](Timer&) {
            auto player = weak.lock();
            auto periodic = observer.lock();
            if (player && periodic && periodic->block) periodic->block(player->currentTime());
        });
    }
}

void AVPlayer::reachEnd() {
    auto keep = shared_from_this();
    position_ = durationSeconds();
    anchor_ = RunLoop::main().now();
    rate_ = 0.0f;
    stopTimers();
    // The state is settled before posting, so a handler may seek, play again or replace the item;
    // this copy still names the one that ended.
    auto item = item_;
    NotificationCenter::defaultCenter().postNotificationName(AVPlayerItem::kDidPlayToEndTimeNotification, item);
}

AVPlayer::TimeObserverToken AVPlayer::addPeriodicTimeObserverForInterval(const CMTime& interval,
                                                                          std::function<void(CMTime)> block) {
    const double seconds = CMTimeGetSeconds(interval);
    if (!std::isfinite(seconds) || seconds <= 0.0) return nullptr;
    auto observer = std::make_shared<PeriodicObserver>();
    observer->interval = seconds;
    observer->block = std::move(block);
    observers_.push_back(observer);
    // This also restarts the intervals of the observers already registered.
    reschedule();
    return observer;
}

void AVPlayer::removeTimeObserver(const TimeObserverToken& token) {
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const std::shared_ptr<PeriodicObserver>& o) { return o.get() == token.get(); });
    if (it == observers_.end()) return;
    if ((*it)->timer) (*it)->timer->invalidate();
    observers_.erase(it);
}

KeyValueObservers<std::shared_ptr<AVPlayerItem>>::Token AVPlayer::observeCurrentItem(
    KeyValueObservers<std::shared_ptr<AVPlayerItem>>::Handler handler) {
    return itemObservers_.observe(std::move(handler), item_);
}

}  // namespace platform
