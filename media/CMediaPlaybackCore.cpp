/*
 * Loads a URL, plays it through an AVPlayer and keeps a slider in step with the position,
 * reporting to a delegate that also supplies the slider and the video layer. play() starts an
 * asynchronous load whose result comes back to the main loop, where the asset is checked, wrapped
 * in a player item and started. The item's status then decides when the slider becomes usable and
 * the periodic time observer can run. controlState_ tells play() whether to load or resume,
 * loadGeneration_ discards overtaken loads, and restoreRate_ holds the speed during a drag.
 * Callbacks hold the object weakly through weak_from_this(), so it must be owned by a shared_ptr
 * for them to work.
 */
#include "media/CMediaPlaybackCore.h"

#include <cmath>

#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/AVPlayerLayer.h"
#include "platform/ui/UISlider.h"

using platform::AVPlayerItemStatus;
using platform::AVKeyValueStatus;
using platform::CMTime;
using platform::RunLoop;

namespace {

std::string defaultTableString(const std::string& key) {
    return platform::Bundle::mainBundle().localizedString(key, "Localizable");
}

}  // namespace

CMediaPlaybackCore::~CMediaPlaybackCore() {
    if (endObserver_) platform::NotificationCenter::defaultCenter().removeObserver(endObserver_.get());
    if (player_ && timeObserver_) player_->removeTimeObserver(timeObserver_);
}

// ---- starting, pausing, stopping ----

void CMediaPlaybackCore::play() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    // The state does not change until the load completes, so a second play() in the meantime
    // starts another load and the raised generation drops the first. While already playing,
    // neither branch applies and the call does nothing.
    if (controlState_ == kStateNew || controlState_ == kStateStopped) {
        if (!url_) {
            platform::Error error;
            error.domain = "URL Empty";
            error.code = 0;
            if (auto d = delegate()) d->coreLoadFailed(error);
            return;
        }
        auto asset = platform::AVURLAsset::URLAssetWithURL(*url_);
        const uint64_t generation = ++loadGeneration_;
        std::weak_ptr<CMediaPlaybackCore> weak = weak_from_this();
        // The completion runs on the loading worker and moves at once to the
        // main loop; one that a newer load or a stop has overtaken is dropped.
        asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [weak, asset, generation] {
            RunLoop::main().post([weak, asset, generation] {
                auto core = weak.lock();
                if (!core || core->loadGeneration_ != generation) return;
                core->loadCompleted(asset);
            });
        });
    } else if (controlState_ == kStatePaused) {
        if (player_) player_->play();
        controlState_ = kStatePlaying;
        // Pausing removed the time observer, and this puts it back. It also restores the speed if
        // a drag had left one saved.
        endScrubbing();
        if (auto d = delegate()) d->coreDidBeginPlay();
    }
}

void CMediaPlaybackCore::loadCompleted(const std::shared_ptr<platform::AVURLAsset>& asset) {
    // On failure the delegate has already been told, and the state stays as it was, so a later
    // play() loads again.
    if (!prepareToPlayAssetWithKeys(asset, {"tracks", "playable"})) return;
    // A fresh item often has no valid duration yet, and then this does nothing; the ReadyToPlay
    // status sets up the observer later.
    initScrubberTimer();
    syncScrubber();
    if (player_) player_->play();
    controlState_ = kStatePlaying;
    if (auto d = delegate()) d->coreDidBeginPlay();
}

void CMediaPlaybackCore::pause() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    if (controlState_ != kStatePlaying) return;
    if (player_) player_->pause();
    removePlayerTimeObserver();
    controlState_ = kStatePaused;
    if (auto d = delegate()) d->coreDidPause();
}

void CMediaPlaybackCore::stop() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    // Makes any load still in flight stale, so it cannot start playback after the stop.
    ++loadGeneration_;
    // The observer belongs to the current player, so it has to be removed before player_ is
    // released below.
    removePlayerTimeObserver();
    if (auto d = delegate())
        if (auto* layer = d->corePlayerLayer()) layer->setPlayer(nullptr);
    if (player_) {
        // Dropped before the item is replaced with null, so that this teardown does not trigger
        // the callback's null-item branch.
        currentItemObservation_.reset();
        player_->replaceCurrentItemWithPlayerItem(nullptr);
        player_->pause();
        player_.reset();
    }
    if (playerItem_) {
        stopObservingItem();
        playerItem_.reset();
    }
    controlState_ = kStateStopped;
    if (auto d = delegate()) d->coreDidStop();
}

bool CMediaPlaybackCore::isPlaying() const {
    // During a drag the player's rate is 0 but the old one is kept in restoreRate_, so dragging
    // the slider of a playing item still counts as playing.
    return controlState_ == kStatePlaying && (restoreRate_ != 0.0f || (player_ && player_->rate() != 0.0f));
}

// ---- preparing ----

bool CMediaPlaybackCore::prepareToPlayAssetWithKeys(const std::shared_ptr<platform::AVURLAsset>& asset,
                                                    const std::vector<std::string>& keys) {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    // Only a failed key stops the preparation; the first failure is the one reported.
    for (const auto& key : keys) {
        std::optional<platform::Error> error;
        if (asset->statusOfValueForKey(key, &error) == AVKeyValueStatus::Failed) {
            assetFailedToPrepareForPlayback(error.value_or(platform::Error{}));
            return false;
        }
    }
    if (!asset->playable()) {
        platform::Error error;
        error.domain = "StitchedStreamPlayer";
        error.code = 0;
        error.localizedDescription = defaultTableString("Item cannot be played");
        error.localizedFailureReason = defaultTableString("The assets tracks were loaded, but could not be made playable.");
        assetFailedToPrepareForPlayback(error);
        return false;
    }
    // The old item's observers must go before playerItem_ is overwritten, as observeItem() stores
    // the new ones in the same members.
    if (playerItem_) stopObservingItem();
    playerItem_ = platform::AVPlayerItem::playerItemWithAsset(asset);
    observeItem();
    // The player is created once and reused for later items until stop() releases it. Its
    // current-item observation is set up along with it, and connects the player to the delegate's
    // layer when an item becomes current.
    if (!player_) {
        player_ = platform::AVPlayer::playerWithPlayerItem(playerItem_);
        std::weak_ptr<CMediaPlaybackCore> weak = weak_from_this();
        currentItemObservation_ = player_->observeCurrentItem([weak](const std::shared_ptr<platform::AVPlayerItem>& item) {
            auto core = weak.lock();
            if (!core) return;
            if (!item) {
                core->disableScrubber();
                return;
            }
            if (auto d = core->delegate()) {
                if (auto* layer = d->corePlayerLayer()) {
                    layer->setPlayer(core->player_);
                    layer->setVideoGravity(platform::AVPlayerLayer::kVideoGravityResizeAspect);
                }
            }
        });
    } else if (player_->currentItem() != playerItem_) {
        player_->replaceCurrentItemWithPlayerItem(playerItem_);
    }
    if (auto d = delegate())
        if (auto slider = d->coreScrubber()) slider->setValue(0.0f);
    return true;
}

void CMediaPlaybackCore::observeItem() {
    std::weak_ptr<CMediaPlaybackCore> weak = weak_from_this();
    statusObservation_ = playerItem_->observeStatus([weak](AVPlayerItemStatus status) {
        auto core = weak.lock();
        if (!core) return;
        switch (status) {
            // playerItemDuration() answers only for a ready item, so this is the first moment the
            // observer interval can be worked out from the real length.
            case AVPlayerItemStatus::ReadyToPlay:
                core->initScrubberTimer();
                core->enableScrubber();
                break;
            case AVPlayerItemStatus::Failed:
                core->assetFailedToPrepareForPlayback(core->playerItem_ && core->playerItem_->error()
                                                          ? *core->playerItem_->error()
                                                          : platform::Error{});
                break;
            case AVPlayerItemStatus::Unknown:
                core->removePlayerTimeObserver();
                core->syncScrubber();
                core->disableScrubber();
                break;
        }
    });
    // Serves only as a unique address under which the notification is registered and later
    // removed; its value is not used.
    endObserver_ = std::make_shared<int>(0);
    std::weak_ptr<platform::AVPlayerItem> item = playerItem_;
    platform::NotificationCenter::defaultCenter().addObserver(
        endObserver_, platform::AVPlayerItem::kDidPlayToEndTimeNotification,
        [weak, item](const platform::Notification& n) {
            auto core = weak.lock();
            auto ours = item.lock();
            // The notification is posted for any player item in the process, so the sender is
            // compared with the item this observer was made for.
            if (!core || !ours || n.object.get() != ours.get()) return;
            if (auto d = core->delegate()) d->coreDidReachEnd();
        });
}

void CMediaPlaybackCore::stopObservingItem() {
    statusObservation_.reset();
    if (endObserver_) platform::NotificationCenter::defaultCenter().removeObserver(endObserver_.get());
    endObserver_.reset();
}

void CMediaPlaybackCore::assetFailedToPrepareForPlayback(const platform::Error& error) {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    // The slider is brought to rest before the delegate hears of the error, so its handler finds
    // no timer running and the slider disabled.
    removePlayerTimeObserver();
    syncScrubber();
    disableScrubber();
    if (auto d = delegate()) d->coreLoadFailed(error);
}

// ---- the slider and the periodic observer ----

CMTime CMediaPlaybackCore::playerItemDuration() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (item && item->status() == AVPlayerItemStatus::ReadyToPlay) return item->duration();
    // An invalid time is the signal for "not known yet" that the slider methods test for.
    return platform::kCMTimeInvalid;
}

double CMediaPlaybackCore::observerInterval(double durationSeconds, double width) {
    if (!std::isfinite(durationSeconds)) return kFallbackInterval;
    // Half the playing time that one point of slider width stands for: 300 seconds over 600 points
    // gives a tick each 0.25 seconds. A width or duration of 0 leads to an infinite, undefined or
    // zero interval, and the fallback is used instead.
    const double interval = 0.5 * durationSeconds / width;
    return std::isfinite(interval) && interval > 0.0 ? interval : kFallbackInterval;
}

void CMediaPlaybackCore::initScrubberTimer() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    const CMTime duration = playerItemDuration();
    if (!duration.isValid() || !player_) return;
    auto d = delegate();
    const double interval = observerInterval(platform::CMTimeGetSeconds(duration), d ? d->coreScrubberWidth() : 0.0);
    // This may be called again for the same player, after loading and once more when the item is
    // ready, so the earlier observer is removed to keep just one running.
    if (timeObserver_) player_->removeTimeObserver(timeObserver_);
    std::weak_ptr<CMediaPlaybackCore> weak = weak_from_this();
    timeObserver_ = player_->addPeriodicTimeObserverForInterval(
        platform::CMTimeMakeWithSeconds(interval, kTimeScale), [weak](CMTime) {
            if (auto core = weak.lock()) core->syncScrubber();
        });
}

void CMediaPlaybackCore::removePlayerTimeObserver() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    if (timeObserver_ && player_) player_->removeTimeObserver(timeObserver_);
    timeObserver_.reset();
}

void CMediaPlaybackCore::syncScrubber() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    auto d = delegate();
    auto slider = d ? d->coreScrubber() : nullptr;
    const CMTime duration = playerItemDuration();
    if (!duration.isValid()) {
        if (slider) slider->setMinimumValue(0.0f);
        return;
    }
    // A valid but indefinite duration, as a live stream has, counts as 0 here: the slider rests at
    // its start while the delegate still receives the current time.
    const double seconds = duration.isNumeric() ? platform::CMTimeGetSeconds(duration) : 0.0;
    if (!std::isfinite(seconds)) return;
    const CMTime now = player_ ? player_->currentTime() : platform::kCMTimeZero;
    if (slider && d->coreMovesScrubber()) {
        const float minimum = slider->minimumValue(), maximum = slider->maximumValue();
        // A duration of 0 leaves the slider at its start instead of at 0/0.
        const double position = seconds > 0.0 ? platform::CMTimeGetSeconds(now) / seconds : 0.0;
        // Maps the played share onto the slider's own range: 30 of 120 seconds on a slider from 0
        // to 100 gives 25.
        slider->setValue(static_cast<float>(minimum + (maximum - minimum) * position));
    }
    // The time is reported even when the delegate does not let the slider be moved, so a time
    // label can keep running.
    if (d) d->coreAtTime(now);
}

void CMediaPlaybackCore::enableScrubber() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    if (auto d = delegate())
        if (auto slider = d->coreScrubber()) slider->setEnabled(true);
}

void CMediaPlaybackCore::disableScrubber() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    if (auto d = delegate())
        if (auto slider = d->coreScrubber()) slider->setEnabled(false);
}

void CMediaPlaybackCore::beginScrubbing() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    // The rate has to be saved before it is set to 0, as endScrubbing() restores it from here. A
    // player that was paused saves 0 and so stays paused after the drag.
    restoreRate_ = player_ ? player_->rate() : 0.0f;
    if (player_) player_->setRate(0.0f);
    // Otherwise the periodic update would pull the thumb away from the finger.
    removePlayerTimeObserver();
}

std::optional<CMTime> CMediaPlaybackCore::scrubbedTime(const CMTime& duration, const platform::UISlider& slider) {
    if (!duration.isValid()) return std::nullopt;
    const double seconds = platform::CMTimeGetSeconds(duration);
    const double range = double(slider.maximumValue()) - slider.minimumValue();
    // No finite duration or an empty range gives no place to seek to.
    if (!std::isfinite(seconds) || !(range > 0.0)) return std::nullopt;
    // The reverse of the mapping in syncScrubber(): a slider from 0 to 1 standing at 0.25 in a 200
    // second item gives 50 seconds.
    return platform::CMTimeMakeWithSeconds(seconds * (slider.value() - slider.minimumValue()) / range, kTimeScale);
}

void CMediaPlaybackCore::scrub(const std::shared_ptr<platform::UISlider>& slider) {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    if (!slider || !player_) return;
    if (auto time = scrubbedTime(playerItemDuration(), *slider)) player_->seekToTime(*time);
}

void CMediaPlaybackCore::endScrubbing() {
    QUILL_MAIN_THREAD("CMediaPlaybackCore");
    // A missing observer means a drag or a pause removed it; one that is still running is left as
    // it is.
    if (!timeObserver_) {
        const CMTime duration = playerItemDuration();
        if (!duration.isValid()) return;
        if (std::isfinite(platform::CMTimeGetSeconds(duration))) initScrubberTimer();
    }
    if (restoreRate_ != 0.0f) {
        if (player_) player_->setRate(restoreRate_);
        // Cleared after use, so that a second call does not start the player again and isPlaying()
        // goes back to relying on the player's own rate.
        restoreRate_ = 0.0f;
    }
}
