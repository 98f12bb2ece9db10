/*
 * Plays a list of URLs with one AVPlayer that holds one item at a time. play() loads the asset of
 * the entry at willPlayIndex_ on a worker, and the result returns to the main loop, where the item
 * is made, observed and given to the player. When the item is ready, indexPlaying_ and
 * playerState_ change and the delegate is told. next(), previous() and skipToSong() all stop the
 * current item, set willPlayIndex_ and call play() again. A periodic time observer reports the
 * position and is removed while paused or scrubbing.
 */
#include "media/TarnAVPlayer.h"

#include <cmath>

#include "media/CMediaPlaybackCore.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UISlider.h"

using platform::AVKeyValueStatus;
using platform::AVPlayerItemStatus;
using platform::CMTime;
using platform::RunLoop;

std::shared_ptr<TarnAVPlayer> TarnAVPlayer::sharedPlayer() { return platform::InstanceOwner::shared<TarnAVPlayer>(); }

TarnAVPlayer::~TarnAVPlayer() {
    // The observer's block holds this object only weakly, but its registration belongs to the
    // player and must be taken back there.
    if (qPlayer_ && mTimeObserver_) qPlayer_->removeTimeObserver(mTimeObserver_);
}

// ---- the list ----

void TarnAVPlayer::setPlaySourceURLs(const std::vector<std::optional<std::string>>& urls) {
    // Must run while the old entries still exist, since stop() looks up the current item's entry
    // to end its observations.
    if (qPlayer_) stop();
    playSourceURLs_ = urls;
    // Entries of the old list end their items' observations as they go.
    avPlayItems_.clear();
    int64_t index = 0;
    for (const auto& url : urls) {
        if (!url) continue;
        auto entry = std::make_shared<TarnAVPlayItem>();
        // Indexes count only entries with a URL, so {a, none, b} gives a the index 0 and b the
        // index 1. The steps of next() and previous() rely on there being no gaps.
        entry->index = index++;
        entry->itemUrl = *url;
        avPlayItems_.push_back(entry);
    }
    // Until a song has loaded or failed there is no current position, so next() and previous() do
    // nothing.
    indexPlaying_->store(NSNotFound);
    playerState_ = kStateNew;
    willPlayIndex_ = avPlayItems_.empty() ? NSNotFound : 0;
}

std::shared_ptr<TarnAVPlayItem> TarnAVPlayer::playItemAtIndex(int64_t index) const {
    for (const auto& e : avPlayItems_)
        if (e->index == index) return e;
    return nullptr;
}

std::shared_ptr<TarnAVPlayItem> TarnAVPlayer::playItemAtURL(const std::string& url) const {
    // If a URL occurs twice, the entry with the lower index is found.
    for (const auto& e : avPlayItems_)
        if (e->itemUrl == url) return e;
    return nullptr;
}

std::shared_ptr<TarnAVPlayItem> TarnAVPlayer::playItemAtPlayItem(const platform::AVPlayerItem* item) const {
    if (!item) return nullptr;
    for (const auto& e : avPlayItems_)
        if (e->playerItem.get() == item) return e;
    return nullptr;
}

int64_t TarnAVPlayer::indexAtPlayItem(const platform::AVPlayerItem* item) const {
    auto e = playItemAtPlayItem(item);
    return e ? e->index : NSNotFound;
}

std::optional<std::string> TarnAVPlayer::currentURL() const {
    auto e = playItemAtIndex(indexPlaying_->load());
    return e ? std::optional(e->itemUrl) : std::nullopt;
}

// ---- playing ----

void TarnAVPlayer::play() {
    if (playerState_ == kStatePlaying) return;
    if (playerState_ == kStatePaused) {
        if (qPlayer_) qPlayer_->play();
        playerState_ = kStatePlaying;
        // pause() removed the time observer; this puts it back, and restores the rate if a scrub
        // was still open.
        endScrubbing();
        tarnAVPlayerPlayback_Playing();
        return;
    }
    if (willPlayIndex_ == NSNotFound) return;
    auto entry = playItemAtIndex(willPlayIndex_);
    if (!entry) return;
    auto asset = platform::AVURLAsset::URLAssetWithURL(entry->itemUrl);
    std::weak_ptr<TarnAVPlayer> weak = weak_from_this();
    // Index and URL are copied because the list may be replaced while the asset loads. The player
    // is held weakly, so a pending load does not keep it alive.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [weak, asset, index = entry->index, url = entry->itemUrl,
                                                                     indexPlaying = indexPlaying_] {
        // On the loading worker.
        std::optional<platform::Error> error;
        // Only the tracks decide here; whether the asset is playable is asked in loadCompleted().
        const AVKeyValueStatus status = asset->statusOfValueForKey("tracks", &error);
        switch (status) {
            case AVKeyValueStatus::Loaded:
                RunLoop::main().post([weak, asset] {
                    if (auto player = weak.lock()) player->loadCompleted(asset);
                });
                break;
            case AVKeyValueStatus::Failed:
                RunLoop::main().post([weak, index, url, error] {
                    showPlayMusicAlert("Reason 2: " + (error ? error->localizedDescription : std::string()));
                    auto player = weak.lock();
                    if (!player) return;
                    // The index is stored before the report, so a delegate that answers with
                    // next() moves on from the failed entry and not from the song before it.
                    player->indexPlaying_->store(index);
                    player->tarnAVPlayerPlayLoadFailed(url);
                });
                break;
            case AVKeyValueStatus::Unknown:
                RunLoop::main().post([error] {
                    showPlayMusicAlert("Reason 3: [status unknown] :" + (error ? error->localizedDescription : std::string()));
                });
                break;
            case AVKeyValueStatus::Cancelled:
                // The index holder is shared with this callback, so it can be set from the worker
                // without reaching for the player. Nothing is reported.
                indexPlaying->store(index);
                break;
            case AVKeyValueStatus::Loading:
                break;
        }
    });
}

void TarnAVPlayer::showPlayMusicAlert(const std::string& message) {
    // Shown directly, as they stand: not through the application's alerts.
    auto alert = std::make_shared<platform::UIAlertView>("PlayMusic", message, std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                         std::string("OK"));
    alert->show();
}

void TarnAVPlayer::loadCompleted(const std::shared_ptr<platform::AVURLAsset>& asset) {
    if (!asset->playable()) {
        showPlayMusicAlert("Reason 1: asset.playable == NO");
        return;
    }
    // Comes first because it makes the player and the item which the following calls work on.
    prepareToPlayAsset(asset);
    removePlayerTimeObserver();
    // Does nothing while the item is not ready, as its duration is then invalid;
    // itemStatusChanged() sets the timer up once it is.
    initScrubberTimer();
    syncScrubber();
    if (qPlayer_) qPlayer_->play();
}

void TarnAVPlayer::prepareToPlayAsset(const std::shared_ptr<platform::AVURLAsset>& asset) {
    auto entry = playItemAtURL(asset->URL());
    // The list may have changed during the load; an asset whose URL is no longer in it is dropped.
    if (!entry) return;
    // Loading the same entry again replaces its item, so the old item's observations have to end
    // first.
    if (entry->playerItem) entry->stopObserving();
    auto item = platform::AVPlayerItem::playerItemWithAsset(asset);
    entry->playerItem = item;
    std::weak_ptr<TarnAVPlayer> weak = weak_from_this();
    entry->statusObservation = item->observeStatus([weak](AVPlayerItemStatus status) {
        if (auto player = weak.lock()) player->itemStatusChanged(status);
    });
    // Only the address of this int matters: it is the key under which stopObserving() removes the
    // registration.
    entry->endObserver = std::make_shared<int>(0);
    std::weak_ptr<platform::AVPlayerItem> weakItem = item;
    platform::NotificationCenter::defaultCenter().addObserver(
        entry->endObserver, platform::AVPlayerItem::kDidPlayToEndTimeNotification,
        [weak, weakItem](const platform::Notification& n) {
            auto player = weak.lock();
            auto ours = weakItem.lock();
            // The registration does not name an item, so the sender is compared with this entry's
            // own item before the end is acted on.
            if (player && ours && n.object.get() == ours.get()) player->playerItemDidReachEnd(ours);
        });
    if (!qPlayer_)
        qPlayer_ = platform::AVPlayer::playerWithPlayerItem(item);
    else if (qPlayer_->currentItem() != item)
        qPlayer_->replaceCurrentItemWithPlayerItem(item);
}

void TarnAVPlayer::itemStatusChanged(AVPlayerItemStatus status) {
    // A delegate called below may release the last outside reference, so this one keeps the object
    // alive until the method returns.
    auto keep = shared_from_this();
    const platform::AVPlayerItem* current = qPlayer_ ? qPlayer_->currentItem().get() : nullptr;
    switch (status) {
        case AVPlayerItemStatus::ReadyToPlay:
            removePlayerTimeObserver();
            initScrubberTimer();
            // Index and state are set before the delegate is called, because it reads currentURL()
            // from its handlers to find the song.
            indexPlaying_->store(indexAtPlayItem(current));
            playerState_ = kStatePlaying;
            tarnAVPlayerPlayback_Playing();
            tarnAVPlayerPlayback_ItemChanged();
            break;
        case AVPlayerItemStatus::Failed: {
            indexPlaying_->store(indexAtPlayItem(current));
            auto entry = playItemAtPlayItem(current);
            if (entry) tarnAVPlayerPlayLoadFailed(entry->itemUrl);
            break;
        }
        case AVPlayerItemStatus::Unknown:
            removePlayerTimeObserver();
            syncScrubber();
            break;
    }
}

void TarnAVPlayer::tarnAVPlayerPlayback_Playing() {
    if (auto d = delegate()) d->tarnAVPlayerPlaybackPlaying();
}

void TarnAVPlayer::tarnAVPlayerPlayback_Paused() {
    if (auto d = delegate()) d->tarnAVPlayerPlaybackPaused();
}

void TarnAVPlayer::tarnAVPlayerPlayback_ItemChanged() {
    if (auto d = delegate()) d->tarnAVPlayerPlaybackItemChanged();
}

void TarnAVPlayer::tarnAVPlayerPlayback_StoppedWith(const std::shared_ptr<platform::AVPlayerItem>& item) {
    (void)item;  // the delegate is told only that playback stopped
    if (auto d = delegate()) d->tarnAVPlayerPlaybackStopped();
}

void TarnAVPlayer::tarnAVPlayerPlayLoadFailed(const std::string& url) {
    if (auto d = delegate()) d->tarnAVPlayerLoadItemFailed(url);
}

void TarnAVPlayer::playerItemDidReachEnd(const std::shared_ptr<platform::AVPlayerItem>& item) {
    std::weak_ptr<TarnAVPlayer> weak = weak_from_this();
    RunLoop::main().post([weak, item] {
        auto player = weak.lock();
        // By the time this runs another song may have been chosen; the end of an item that is no
        // longer current is ignored.
        if (!player || !player->qPlayer_ || player->qPlayer_->currentItem() != item) return;
        // stop() leaves indexPlaying_ alone, so the delegate can answer the report with next() and
        // still find the neighbour.
        player->stop();
        player->tarnAVPlayerPlayback_StoppedWith(item);
    });
}

void TarnAVPlayer::pause() {
    if (playerState_ != kStatePlaying) return;
    if (qPlayer_) qPlayer_->pause();
    removePlayerTimeObserver();
    // The state changes at once, and only the report to the delegate waits for the delay.
    playerState_ = kStatePaused;
    std::weak_ptr<TarnAVPlayer> weak = weak_from_this();
    RunLoop::main().performAfterDelay(shared_from_this(), kPausedReportDelay, [weak] {
        if (auto player = weak.lock()) player->tarnAVPlayerPlayback_Paused();
    });
}

void TarnAVPlayer::stop() {
    if (playerState_ != kStatePlaying && playerState_ != kStatePaused) return;
    if (qPlayer_) {
        // The entry is found through the current item, so this has to precede the replacement by
        // null.
        if (auto entry = playItemAtPlayItem(qPlayer_->currentItem().get())) {
            entry->stopObserving();
            entry->playerItem.reset();
        }
        qPlayer_->pause();
        // Removal needs the player, so it comes before qPlayer_ is let go.
        removePlayerTimeObserver();
        qPlayer_->replaceCurrentItemWithPlayerItem(nullptr);
        qPlayer_.reset();
    }
    // From this state play() loads the entry at willPlayIndex_ afresh instead of resuming.
    playerState_ = kStateStopped;
}

bool TarnAVPlayer::hasPlayItemBeside(int64_t step) const {
    const int64_t playing = indexPlaying_->load();
    // NSNotFound is a marker and not a position, so it is ruled out before the step is added. In a
    // list of three with index 2 playing, step 1 asks for index 3, finds no entry and gives false.
    return playing != NSNotFound && playing + step >= 0 && playItemAtIndex(playing + step);
}

void TarnAVPlayer::next() {
    if (!hasPlayItemBeside(1)) return;
    auto entry = playItemAtIndex(indexPlaying_->load() + 1);
    // play() returns at once in the playing state and resumes the old song in the paused state, so
    // the state must be left first.
    if (playerState_ == kStatePlaying || playerState_ == kStatePaused) stop();
    willPlayIndex_ = entry->index;
    play();
}

void TarnAVPlayer::previous() {
    if (!hasPlayItemBeside(-1)) return;
    auto entry = playItemAtIndex(indexPlaying_->load() - 1);
    if (playerState_ == kStatePlaying || playerState_ == kStatePaused) stop();
    willPlayIndex_ = entry->index;
    play();
}

void TarnAVPlayer::skipToSong(const std::string& url) {
    auto entry = playItemAtURL(url);
    if (!entry) return;
    // Unlike next(), this needs no current position; when nothing is playing or paused, stop()
    // simply returns.
    stop();
    willPlayIndex_ = entry->index;
    play();
}

bool TarnAVPlayer::isPlaying() const {
    // Scrubbing sets the rate to 0, so the remembered rate keeps the answer true during a drag
    // that interrupted playback.
    return playerState_ == kStatePlaying && (mRestoreAfterScrubbingRate_ != 0.0f || (qPlayer_ && qPlayer_->rate() != 0.0f));
}

// ---- time ----

CMTime TarnAVPlayer::currentPlayTime() const { return qPlayer_ ? qPlayer_->currentTime() : platform::kCMTimeZero; }

CMTime TarnAVPlayer::playerItemDuration() const {
    auto item = qPlayer_ ? qPlayer_->currentItem() : nullptr;
    // Before the item is ready the invalid time is returned, which the timer, the position report
    // and the end of scrubbing take as a sign to do nothing.
    if (item && item->status() == AVPlayerItemStatus::ReadyToPlay) return item->duration();
    return platform::kCMTimeInvalid;
}

void TarnAVPlayer::initScrubberTimer() {
    const CMTime duration = playerItemDuration();
    if (!duration.isValid() || !qPlayer_) return;
    // A song of duration 0 gives the fallback interval, not 0.
    const double interval = CMediaPlaybackCore::observerInterval(platform::CMTimeGetSeconds(duration), kScrubberSteps);
    // Replaces an earlier observer, so that positions are not reported twice.
    if (mTimeObserver_) qPlayer_->removeTimeObserver(mTimeObserver_);
    std::weak_ptr<TarnAVPlayer> weak = weak_from_this();
    mTimeObserver_ = qPlayer_->addPeriodicTimeObserverForInterval(
        platform::CMTimeMakeWithSeconds(interval, CMediaPlaybackCore::kTimeScale), [weak](CMTime) {
            if (auto player = weak.lock()) player->syncScrubber();
        });
}

void TarnAVPlayer::removePlayerTimeObserver() {
    if (mTimeObserver_ && qPlayer_) qPlayer_->removeTimeObserver(mTimeObserver_);
    mTimeObserver_.reset();
}

void TarnAVPlayer::syncScrubber() {
    const CMTime duration = playerItemDuration();
    if (!duration.isValid()) return;
    // A valid duration that is not numeric counts as 0 and the position is still reported.
    const double seconds = duration.isNumeric() ? platform::CMTimeGetSeconds(duration) : 0.0;
    if (!std::isfinite(seconds)) return;
    const CMTime now = currentPlayTime();
    if (RunLoop::isMainThread()) {
        if (auto d = delegate()) d->tarnAVPlayerPlayAtTime(now);
        return;
    }
    std::weak_ptr<TarnAVPlayer> weak = weak_from_this();
    // The time was read before the hop, so the delegate gets the position of the call; the
    // delegate itself is looked up only when the block runs.
    RunLoop::main().post([weak, now] {
        if (auto player = weak.lock())
            if (auto d = player->delegate()) d->tarnAVPlayerPlayAtTime(now);
    });
}

// ---- scrubbing ----

void TarnAVPlayer::beginScrubbing() {
    // The rate must be read before it is set to 0. A paused player gives 0 here, and
    // endScrubbing() then leaves it paused.
    mRestoreAfterScrubbingRate_ = qPlayer_ ? qPlayer_->rate() : 0.0f;
    if (qPlayer_) qPlayer_->setRate(0.0f);
    // Without the observer no periodic position reports arrive while the user drags.
    removePlayerTimeObserver();
}

void TarnAVPlayer::scrub(const std::shared_ptr<platform::UISlider>& slider) {
    if (!slider || !qPlayer_) return;
    // The seek is skipped when no time can be worked out from the duration and the slider.
    if (auto time = CMediaPlaybackCore::scrubbedTime(playerItemDuration(), *slider)) qPlayer_->seekToTime(*time);
}

void TarnAVPlayer::endScrubbing() {
    if (!mTimeObserver_) {
        const CMTime duration = playerItemDuration();
        if (!duration.isValid()) return;
        // A duration that is not finite gets no observer, but the rate is still restored below.
        if (std::isfinite(platform::CMTimeGetSeconds(duration))) initScrubberTimer();
    }
    if (mRestoreAfterScrubbingRate_ != 0.0f) {
        if (qPlayer_) qPlayer_->setRate(mRestoreAfterScrubbingRate_);
        // Cleared so that isPlaying() goes by the player's real rate again and the call from
        // play() does not apply an old rate.
        mRestoreAfterScrubbingRate_ = 0.0f;
    }
}
