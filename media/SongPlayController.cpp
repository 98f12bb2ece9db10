/*
 * Keeps the song list and the current song, and drives a TarnAVPlayer that knows only URLs.
 * Commands go down to that player; its delegate calls come back here, are matched to list entries
 * by URL and leave as queued notifications. A new list is only stored by setSongItems() and
 * reaches the player at the next play(). Until then readyNewPlay_ blocks the commands that move
 * within a list. The end of a song or a failed load moves on to the next song.
 */
#include "media/SongPlayController.h"

#include <cmath>

#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PlistValue.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/AVAudioSession.h"
#include "platform/ui/UISlider.h"

using platform::PlistValue;

namespace {

// Posts on the main loop, after the current handler has returned.
void postQueued(const char* name, std::shared_ptr<PlistValue::Dictionary> object) {
    platform::RunLoop::main().post([name, object] {
        platform::NotificationCenter::defaultCenter().postNotificationName(name, object);
    });
}

// {id} when the entry has one, else {URL} when it has one, else nothing.
std::shared_ptr<PlistValue::Dictionary> idOrURL(const SongPlayItem* item) {
    if (item && item->songItemID)
        return std::make_shared<PlistValue::Dictionary>(PlistValue::Dictionary{
            {SongPlayController::kPlayItemIDKey, PlistValue(static_cast<int64_t>(*item->songItemID))}});
    if (item && item->songURL)
        return std::make_shared<PlistValue::Dictionary>(
            PlistValue::Dictionary{{SongPlayController::kPlayItemURLKey, PlistValue(*item->songURL)}});
    return nullptr;
}

}  // namespace

std::shared_ptr<SongPlayController> SongPlayController::bgPlayer() {
    return platform::InstanceOwner::shared<SongPlayController>([] { return init(); });
}

std::shared_ptr<SongPlayController> SongPlayController::init() {
    auto controller = std::make_shared<SongPlayController>();
    controller->tarnPlayer_ = std::make_shared<TarnAVPlayer>();
    // The controller owns the player and is handed to it weakly. This needs a shared_ptr, so it
    // happens here and not in the constructor.
    controller->tarnPlayer_->setPlaybackDelegate(std::weak_ptr<TarnAVPlayerPlayback>(controller));
    return controller;
}

void SongPlayController::setSongItems(const std::vector<std::shared_ptr<SongPlayItem>>& items) {
    songPlayItems_.clear();
    for (const auto& item : items)
        if (item) songPlayItems_.push_back(item);
    // The player still holds its former URLs at this point, so pause, next, previous and skip are
    // ignored until play() has handed the new list over. An empty list leaves the flag as it was.
    if (!songPlayItems_.empty()) readyNewPlay_ = true;
}

void SongPlayController::initAudioSession() {
    // Errors of the session are ignored.
    auto session = platform::AVAudioSession::sharedInstance();
    session->setCategory(platform::AVAudioSession::kCategoryPlayback);
    session->setActive(true);
    needInitSession_ = false;
}

void SongPlayController::play() {
    if (needInitSession_) initAudioSession();
    if (readyNewPlay_) {
        std::vector<std::optional<std::string>> urls;
        for (const auto& item : songPlayItems_)
            if (item->hasSource()) urls.push_back(item->songURL);
        // With no URL at all the flag stays set, and a later play() tries the list again.
        if (urls.empty()) return;
        tarnPlayer_->setPlaySourceURLs(urls);
        readyNewPlay_ = false;
    }
    tarnPlayer_->play();
}

void SongPlayController::pause() {
    if (!readyNewPlay_) tarnPlayer_->pause();
}

void SongPlayController::next() {
    if (!readyNewPlay_) tarnPlayer_->next();
}

void SongPlayController::previous() {
    if (!readyNewPlay_) tarnPlayer_->previous();
}

void SongPlayController::stopAllPlay() { tarnPlayer_->stop(); }

bool SongPlayController::isPlaying() const { return tarnPlayer_->isPlaying(); }

void SongPlayController::skipToPlayItem(const SongPlayItem& item) {
    if (readyNewPlay_) return;
    for (const auto& entry : songPlayItems_) {
        // Entries match by id and URL together, so an entry without an id is never found here.
        if (!entry->isEqualTo(item)) continue;
        if (entry->songURL && item.songURL) tarnPlayer_->skipToSong(*item.songURL);
        return;
    }
}

// ---- the play-list player's reports ----

void SongPlayController::updateCurrentSongItem() {
    const auto url = tarnPlayer_->currentURL();
    if (!url) return;
    for (const auto& entry : songPlayItems_) {
        // Entries sharing a URL resolve to the first of them. Without a match the previous current
        // song stays.
        if (entry->songURL != url) continue;
        // The copy keeps the current song valid and unchanged when setSongItems() replaces the
        // list.
        if (!currentSongItem_ || !currentSongItem_->isEqualTo(*entry)) currentSongItem_ = entry->mcopy();
        return;
    }
}

void SongPlayController::postState(int64_t state) {
    postQueued(kPlaybackStateDidChange,
               std::make_shared<PlistValue::Dictionary>(PlistValue::Dictionary{{kPlaybackStateKey, PlistValue(state)}}));
}

void SongPlayController::tarnAVPlayerPlaybackPlaying() {
    updateCurrentSongItem();
    postState(kNotifiedPlaying);
}

void SongPlayController::tarnAVPlayerPlaybackPaused() { postState(kNotifiedPaused); }

void SongPlayController::tarnAVPlayerPlaybackStopped() {
    postState(kNotifiedStopped);
    // TarnAVPlayer reports this after a song has played to its end, while its stop() reports
    // nothing, so stopAllPlay() does not advance. After the last song next() finds no neighbour
    // and does nothing.
    next();
}

void SongPlayController::tarnAVPlayerPlaybackItemChanged() {
    updateCurrentSongItem();
    postQueued(kNowPlayingItemDidChange, idOrURL(currentSongItem_.get()));
}

void SongPlayController::tarnAVPlayerPlayAtTime(const platform::CMTime& time) {
    auto slider = mScrubber_.lock();
    const platform::CMTime duration = tarnPlayer_->playerItemDuration();
    if (!duration.isValid()) {
        if (slider) slider->setMinimumValue(0.0f);
        return;
    }
    // A valid duration that is not a number of seconds counts as 0: the slider then rests at its
    // minimum, but the progress is still posted.
    const double seconds = duration.isNumeric() ? platform::CMTimeGetSeconds(duration) : 0.0;
    if (!std::isfinite(seconds)) return;
    const double position = platform::CMTimeGetSeconds(time);
    if (slider) {
        const float minimum = slider->minimumValue(), maximum = slider->maximumValue();
        // With a slider from 0 to 1, second 50 of a 200 second song gives 0.25.
        slider->setValue(static_cast<float>(minimum + (maximum - minimum) * (seconds > 0.0 ? position / seconds : 0.0)));
    }
    auto progress = std::make_shared<PlistValue::Dictionary>();
    // Without a current song the dictionary carries the time alone.
    if (auto ids = idOrURL(currentSongItem_.get())) *progress = *ids;
    (*progress)[kPlayItemTimeKey] = PlistValue(position);
    postQueued(kProgressNotification, progress);
}

void SongPlayController::tarnAVPlayerLoadItemFailed(const std::string& url) {
    std::shared_ptr<PlistValue::Dictionary> object;
    for (const auto& entry : songPlayItems_) {
        if (entry->songURL != url) continue;
        if (entry->songItemID) object = idOrURL(entry.get());
        break;
    }
    // Reached when no entry has this URL or the first one that does has no id; the URL then
    // identifies the song.
    if (!object)
        object = std::make_shared<PlistValue::Dictionary>(PlistValue::Dictionary{{kPlayItemURLKey, PlistValue(url)}});
    // One block: the failure, then the next song.
    std::weak_ptr<SongPlayController> weak = weak_from_this();
    platform::RunLoop::main().post([weak, object] {
        platform::NotificationCenter::defaultCenter().postNotificationName(kPrepareFileFailedNotification, object);
        // TarnAVPlayer stores the failed song's index before it reports, so next() counts on from
        // that song. Running it after the notification lets observers hear of the failure before
        // another load starts.
        if (auto self = weak.lock()) self->next();
    });
}
