/*
 * Plays one movie URL by driving an AVPlayer and turning its item's events into state changes and
 * notifications. Loading is asynchronous: play records the wish in playWhenReady_, prepareToPlay
 * builds the player, and itemStatusChanged starts it once the item is ready. Pausing, stopping,
 * failing, reaching the end or changing the URL clears that wish. The player lives until the next
 * setContentURL, which tears it down through dropMovie.
 */
#include "platform/ui/MPMoviePlayerController.h"

#include <cmath>

#include "platform/imaging/AVURLAsset.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/UIView.h"

namespace platform {

std::shared_ptr<MPMoviePlayerController> MPMoviePlayerController::initWithContentURL(std::optional<std::string> url) {
    auto movie = std::make_shared<MPMoviePlayerController>();
    movie->setContentURL(url);
    return movie;
}

MPMoviePlayerController::MPMoviePlayerController() : view_(std::make_shared<UIView>()) {
    view_->setBackgroundColor(Color::blackColor());
}

MPMoviePlayerController::~MPMoviePlayerController() {
    // The observer is registered under the endObserver_ pointer, so the same pointer removes it.
    if (endObserver_) NotificationCenter::defaultCenter().removeObserver(endObserver_.get());
}

void MPMoviePlayerController::post(const char* name, std::map<std::string, std::any> userInfo) {
    // Locking the weak pointer yields a null object, where shared_from_this would throw, if no
    // shared_ptr owns the controller.
    NotificationCenter::defaultCenter().postNotificationName(name, weak_from_this().lock(), std::move(userInfo));
}

void MPMoviePlayerController::setPlaybackState(MPMoviePlaybackState state) {
    // An unchanged state posts nothing, so calling stop twice notifies at most once.
    if (state == playbackState_) return;
    playbackState_ = state;
    post(kPlaybackStateDidChangeNotification);
}

void MPMoviePlayerController::setLoadState(int64_t state) {
    if (state == loadState_) return;
    loadState_ = state;
    post(kLoadStateDidChangeNotification);
}

void MPMoviePlayerController::dropMovie() {
    if (endObserver_) NotificationCenter::defaultCenter().removeObserver(endObserver_.get());
    endObserver_.reset();
    itemStatus_.reset();
    if (player_) player_->pause();
    player_.reset();
    duration_ = 0.0;
    // Set directly, so dropping a movie posts no load-state change.
    loadState_ = MPMovieLoadStateUnknown;
}

void MPMoviePlayerController::setContentURL(const std::optional<std::string>& url) {
    playWhenReady_ = false;
    if (player_) player_->pause();
    // Comes before dropMovie and the new URL, so observers of this change still see the old
    // movie's URL and duration.
    setPlaybackState(MPMoviePlaybackState::Stopped);
    dropMovie();
    contentURL_ = url;
}

void MPMoviePlayerController::prepareToPlay() {
    // Repeated calls keep the existing player, which lets play call this every time.
    if (player_ || !contentURL_) return;
    auto item = AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(*contentURL_));
    player_ = AVPlayer::playerWithPlayerItem(item);
    // The callbacks hold the controller weakly; a strong pointer stored in its own observation
    // could keep it alive for good.
    std::weak_ptr<MPMoviePlayerController> weak = weak_from_this();
    endObserver_ = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(
        endObserver_, AVPlayerItem::kDidPlayToEndTimeNotification, [weak, item](const Notification& n) {
            auto movie = weak.lock();
            // The notification name is shared by all player items, so the end of another item is
            // ignored here.
            if (!movie || n.object.get() != item.get()) return;
            movie->playWhenReady_ = false;
            movie->setPlaybackState(MPMoviePlaybackState::Stopped);
            movie->finished(MPMovieFinishReason::PlaybackEnded, std::nullopt);
        });
    // The first delivery (unknown) comes at once; the settled one on the
    // main loop.
    itemStatus_ = item->observeStatus([weak](AVPlayerItemStatus status) {
        if (auto movie = weak.lock()) movie->itemStatusChanged(status);
    });
}

void MPMoviePlayerController::itemStatusChanged(AVPlayerItemStatus status) {
    if (status == AVPlayerItemStatus::ReadyToPlay) {
        const double d = CMTimeGetSeconds(player_->currentItem()->duration());
        // An indefinite, NaN or negative duration becomes 0, which startPlaying reads as "end
        // unknown". The value is stored before the post so that observers can read it.
        duration_ = std::isfinite(d) && d > 0 ? d : 0.0;
        post(kDurationAvailableNotification);
        setLoadState(MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK);
        // Checked after the notifications, so an observer that calls pause or stop in one of them
        // still prevents the start.
        if (playWhenReady_) startPlaying();
        return;
    }
    if (status == AVPlayerItemStatus::Failed) {
        const auto& error = player_->currentItem()->error();
        playWhenReady_ = false;
        setPlaybackState(MPMoviePlaybackState::Stopped);
        finished(MPMovieFinishReason::PlaybackError,
                 error ? error->localizedDescription : std::string("The movie cannot be played."));
    }
}

void MPMoviePlayerController::finished(MPMovieFinishReason reason, const std::optional<std::string>& error) {
    std::map<std::string, std::any> info{{kFinishReasonKey, static_cast<int64_t>(reason)}};
    if (error) info["error"] = *error;
    post(kPlaybackDidFinishNotification, std::move(info));
}

void MPMoviePlayerController::startPlaying() {
    auto item = player_ ? player_->currentItem() : nullptr;
    // Before the item is ready this does nothing; itemStatusChanged calls again when it is,
    // provided playWhenReady_ is still set.
    if (!item || item->status() != AVPlayerItemStatus::ReadyToPlay) return;
    // A movie played to its end starts again from the beginning.
    if (duration_ > 0 && currentPlaybackTime() >= duration_) player_->seekToTime(kCMTimeZero);
    player_->play();
    setPlaybackState(MPMoviePlaybackState::Playing);
}

void MPMoviePlayerController::play() {
    // Set before loading begins, so a ready status finds the wish whenever it arrives.
    playWhenReady_ = true;
    prepareToPlay();
    startPlaying();
}

void MPMoviePlayerController::pause() {
    playWhenReady_ = false;
    // A stopped movie stays Stopped, yet the line above has already cancelled a start that was
    // waiting for loading.
    if (!player_ || playbackState_ == MPMoviePlaybackState::Stopped) return;
    player_->pause();
    setPlaybackState(MPMoviePlaybackState::Paused);
}

void MPMoviePlayerController::stop() {
    playWhenReady_ = false;
    if (player_) {
        player_->pause();
        player_->seekToTime(kCMTimeZero);
    }
    setPlaybackState(MPMoviePlaybackState::Stopped);
}

double MPMoviePlayerController::currentPlaybackTime() const {
    if (!player_) return 0.0;
    const double s = CMTimeGetSeconds(player_->currentTime());
    // A time that is not finite reads as 0, so callers can compare it with duration_ safely.
    return std::isfinite(s) ? s : 0.0;
}

void MPMoviePlayerController::setCurrentPlaybackTime(double seconds) {
    if (!player_ || !std::isfinite(seconds)) return;
    // The timescale counts nanoseconds: 1.5 seconds becomes 1500000000 units.
    player_->seekToTime(CMTimeMakeWithSeconds(seconds, 1000000000));
}

}  // namespace platform
