#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/TarnAVPlayItem.h"
#include "platform/imaging/AVPlayer.h"

namespace platform {
class UISlider;
}

// What the play-list player reports, on the main thread.
class TarnAVPlayerPlayback {
public:
    virtual ~TarnAVPlayerPlayback() = default;
    virtual void tarnAVPlayerPlaybackPlaying() = 0;
    virtual void tarnAVPlayerPlaybackPaused() = 0;
    virtual void tarnAVPlayerPlaybackStopped() = 0;
    virtual void tarnAVPlayerPlaybackItemChanged() = 0;
    virtual void tarnAVPlayerPlayAtTime(const platform::CMTime& time) = 0;
    virtual void tarnAVPlayerLoadItemFailed(const std::string& url) = 0;
};

// A play-list player on one player: loads each URL as an asset, plays it and
// moves on at its end, reporting through its delegate. Main thread, except
// the asset-loading completion, which only writes indexPlaying on a
// cancelled load and moves everything else to the main loop.
class TarnAVPlayer : public std::enable_shared_from_this<TarnAVPlayer> {
public:
    static constexpr int64_t NSNotFound = std::numeric_limits<int64_t>::max();
    // playerState
    static constexpr int32_t kStateNew = 0;
    static constexpr int32_t kStatePlaying = 1;
    static constexpr int32_t kStatePaused = 2;
    static constexpr int32_t kStateStopped = 3;
    // Seconds between the report of a pause and the pause.
    static constexpr double kPausedReportDelay = 0.1;
    // The periodic observer's steps over a song.
    static constexpr double kScrubberSteps = 200.0;

    // A process-wide play-list player, made on first use (kept by the
    // current instance owner).
    static std::shared_ptr<TarnAVPlayer> sharedPlayer();
    TarnAVPlayer() = default;
    ~TarnAVPlayer();

    void setPlaybackDelegate(std::weak_ptr<TarnAVPlayerPlayback> delegate) { playbackDelegate_ = std::move(delegate); }

    // Replaces the list (stopping first when a player exists).
    void setPlaySourceURLs(const std::vector<std::optional<std::string>>& urls);
    void play();
    void pause();
    void stop();
    void next();
    void previous();
    // Whether the list holds a song that many places from the one playing
    // (1: the next, -1: the previous), which next and previous go to.
    bool hasPlayItemBeside(int64_t step) const;
    void skipToSong(const std::string& url);
    bool isPlaying() const;

    int32_t playerState() const { return playerState_; }
    int64_t indexPlaying() const { return indexPlaying_->load(); }
    int64_t willPlayIndex() const { return willPlayIndex_; }
    const std::shared_ptr<platform::AVPlayer>& qPlayer() const { return qPlayer_; }
    const std::vector<std::shared_ptr<TarnAVPlayItem>>& avPlayItems() const { return avPlayItems_; }
    bool hasTimeObserver() const { return static_cast<bool>(mTimeObserver_); }

    std::optional<std::string> currentURL() const;
    platform::CMTime currentPlayTime() const;
    platform::CMTime playerItemDuration() const;
    std::shared_ptr<TarnAVPlayItem> playItemAtIndex(int64_t index) const;
    std::shared_ptr<TarnAVPlayItem> playItemAtURL(const std::string& url) const;
    std::shared_ptr<TarnAVPlayItem> playItemAtPlayItem(const platform::AVPlayerItem* item) const;
    int64_t indexAtPlayItem(const platform::AVPlayerItem* item) const;

    void prepareToPlayAsset(const std::shared_ptr<platform::AVURLAsset>& asset);
    void initScrubberTimer();
    void syncScrubber();
    void removePlayerTimeObserver();
    void playerItemDidReachEnd(const std::shared_ptr<platform::AVPlayerItem>& item);

    void beginScrubbing();
    void scrub(const std::shared_ptr<platform::UISlider>& slider);
    void endScrubbing();
    bool isScrubbing() const { return mRestoreAfterScrubbingRate_ != 0.0f; }

private:
    void loadCompleted(const std::shared_ptr<platform::AVURLAsset>& asset);
    void itemStatusChanged(platform::AVPlayerItemStatus status);
    static void showPlayMusicAlert(const std::string& message);
    std::shared_ptr<TarnAVPlayerPlayback> delegate() const { return playbackDelegate_.lock(); }
    // Forwarders to the delegate: playing, paused, a new current item, the
    // finished item stopped playback, an entry's URL failed to load.
    void tarnAVPlayerPlayback_Playing();
    void tarnAVPlayerPlayback_Paused();
    void tarnAVPlayerPlayback_ItemChanged();
    void tarnAVPlayerPlayback_StoppedWith(const std::shared_ptr<platform::AVPlayerItem>& item);
    void tarnAVPlayerPlayLoadFailed(const std::string& url);

    std::shared_ptr<platform::AVPlayer> qPlayer_;
    std::vector<std::shared_ptr<TarnAVPlayItem>> avPlayItems_;
    std::vector<std::optional<std::string>> playSourceURLs_;
    int32_t playerState_ = kStateNew;
    // Also written by the loading worker on a cancelled load, which holds
    // only this word (never the player, whose end belongs to the main thread).
    std::shared_ptr<std::atomic<int64_t>> indexPlaying_ = std::make_shared<std::atomic<int64_t>>(NSNotFound);
    int64_t willPlayIndex_ = NSNotFound;
    platform::AVPlayer::TimeObserverToken mTimeObserver_;
    float mRestoreAfterScrubbingRate_ = 0.0f;
    std::weak_ptr<TarnAVPlayerPlayback> playbackDelegate_;
};
