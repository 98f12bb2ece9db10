#pragma once
#include <memory>
#include <string>
#include <vector>

#include "media/SongPlayItem.h"
#include "media/TarnAVPlayer.h"

namespace platform {
class UISlider;
}

// The application's one background song player: it plays a list of songs
// from the music library one after the other, in the foreground and in the
// background, and tells the screens through four notifications, always
// queued on the main loop, whose object is a dictionary (PlistValue).
class SongPlayController : public TarnAVPlayerPlayback, public std::enable_shared_from_this<SongPlayController> {
public:
    static constexpr const char* kPlaybackStateDidChange = "SongPlayControllerPlaybackStateDidChange";
    static constexpr const char* kNowPlayingItemDidChange = "SongPlayControllerNowPlayingItemDidChange";
    static constexpr const char* kProgressNotification = "SongPlayControllerProgressNotification";
    static constexpr const char* kPrepareFileFailedNotification = "SongPlayControllerPrepareFileFailedNotification";
    static constexpr const char* kPlaybackStateKey = "SongPlayControllerPlaybackState";
    static constexpr const char* kPlayItemIDKey = "SongPlayControllerPlayItemID";
    static constexpr const char* kPlayItemURLKey = "SongPlayControllerPlayItemURL";
    static constexpr const char* kPlayItemTimeKey = "PlayItemTime";
    // The states the state notification carries.
    static constexpr int64_t kNotifiedStopped = 0;
    static constexpr int64_t kNotifiedPlaying = 1;
    static constexpr int64_t kNotifiedPaused = 2;

    // The single song player, made on first use and kept by the current
    // instance owner until it ends.
    static std::shared_ptr<SongPlayController> bgPlayer();
    static std::shared_ptr<SongPlayController> init();
    SongPlayController() = default;

    void setSongItems(const std::vector<std::shared_ptr<SongPlayItem>>& items);
    void play();
    void pause();
    void next();
    void previous();
    // Whether next (1) or previous (-1) finds a song to go to.
    bool hasSongBeside(int64_t step) const { return !readyNewPlay_ && tarnPlayer_->hasPlayItemBeside(step); }
    void stopAllPlay();
    bool isPlaying() const;
    void skipToPlayItem(const SongPlayItem& item);
    void beginScrubbing() { tarnPlayer_->beginScrubbing(); }
    void scrub(const std::shared_ptr<platform::UISlider>& slider) { tarnPlayer_->scrub(slider); }
    void endScrubbing() { tarnPlayer_->endScrubbing(); }
    void initAudioSession();

    bool readyNewPlay() const { return readyNewPlay_; }
    bool needInitSession() const { return needInitSession_; }
    const std::shared_ptr<TarnAVPlayer>& tarnPlayer() const { return tarnPlayer_; }
    const std::vector<std::shared_ptr<SongPlayItem>>& songPlayItems() const { return songPlayItems_; }
    const std::shared_ptr<SongPlayItem>& currentSongItem() const { return currentSongItem_; }
    // An optional progress slider (nothing attaches one).
    void setScrubber(std::weak_ptr<platform::UISlider> slider) { mScrubber_ = std::move(slider); }

    void tarnAVPlayerPlaybackPlaying() override;
    void tarnAVPlayerPlaybackPaused() override;
    void tarnAVPlayerPlaybackStopped() override;
    void tarnAVPlayerPlaybackItemChanged() override;
    void tarnAVPlayerPlayAtTime(const platform::CMTime& time) override;
    void tarnAVPlayerLoadItemFailed(const std::string& url) override;

private:
    void updateCurrentSongItem();
    void postState(int64_t state);

    bool readyNewPlay_ = false;
    bool needInitSession_ = true;
    std::shared_ptr<TarnAVPlayer> tarnPlayer_;
    std::vector<std::shared_ptr<SongPlayItem>> songPlayItems_;
    std::shared_ptr<SongPlayItem> currentSongItem_;
    std::weak_ptr<platform::UISlider> mScrubber_;
};
