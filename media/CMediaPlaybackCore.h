#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/AVPlayer.h"
#include "platform/services/Error.h"

namespace platform {
class AVPlayerLayer;
class UISlider;
}  // namespace platform

// What a player screen tells its playback core and hears back from it: the
// screen's slider and video layer, and the events the screen reports on.
class CMediaPlaybackCoreDelegate {
public:
    virtual ~CMediaPlaybackCoreDelegate() = default;
    // The position slider (null: none) and the layer that shows the video.
    virtual std::shared_ptr<platform::UISlider> coreScrubber() const = 0;
    virtual platform::AVPlayerLayer* corePlayerLayer() const = 0;
    // The width the observer interval is divided by: the slider's width, or
    // the screen's rule without one.
    virtual double coreScrubberWidth() const = 0;
    // Whether synchronising moves the slider's value.
    virtual bool coreMovesScrubber() const { return true; }
    // Playback started (after a load) or resumed.
    virtual void coreDidBeginPlay() {}
    virtual void coreDidPause() {}
    virtual void coreDidStop() {}
    virtual void coreLoadFailed(const platform::Error& /*error*/) {}
    virtual void coreAtTime(const platform::CMTime& /*time*/) {}
    virtual void coreDidReachEnd() {}
};

// The playback core of the player screens: one file URL on one player,
// loaded asynchronously, a periodic observer that keeps the slider in step,
// scrubbing, and the item's status and end. Main thread.
class CMediaPlaybackCore : public std::enable_shared_from_this<CMediaPlaybackCore> {
public:
    // controlState
    static constexpr int32_t kStateNew = 0;
    static constexpr int32_t kStatePlaying = 1;
    static constexpr int32_t kStateStopped = 2;
    static constexpr int32_t kStatePaused = 3;
    // The interval of the periodic observer when the duration or the
    // slider gives none that is finite and positive.
    static constexpr double kFallbackInterval = 0.1;
    static constexpr int32_t kTimeScale = 1000000000;

    explicit CMediaPlaybackCore(std::weak_ptr<CMediaPlaybackCoreDelegate> delegate) : delegate_(std::move(delegate)) {}
    ~CMediaPlaybackCore();

    const std::optional<std::string>& URL() const { return url_; }
    void setURL(std::optional<std::string> url) { url_ = std::move(url); }
    int32_t controlState() const { return controlState_; }
    void setControlState(int32_t state) { controlState_ = state; }
    const std::shared_ptr<platform::AVPlayer>& player() const { return player_; }
    const std::shared_ptr<platform::AVPlayerItem>& playerItem() const { return playerItem_; }
    bool hasTimeObserver() const { return static_cast<bool>(timeObserver_); }
    float restoreAfterScrubbingRate() const { return restoreRate_; }

    // Starts (states 0 and 2: loads the URL's asset) or resumes (state 3).
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    bool isScrubbing() const { return restoreRate_ != 0.0f; }

    platform::CMTime playerItemDuration() const;
    // The observer's interval for the duration and the slider's width; a
    // result that is not finite and positive (a duration of 0, a slider of
    // width 0) takes the fallback.
    static double observerInterval(double durationSeconds, double width);
    void initScrubberTimer();
    void syncScrubber();
    void removePlayerTimeObserver();
    bool prepareToPlayAssetWithKeys(const std::shared_ptr<platform::AVURLAsset>& asset,
                                    const std::vector<std::string>& keys);
    void assetFailedToPrepareForPlayback(const platform::Error& error);
    void enableScrubber();
    void disableScrubber();

    // Where the slider's value lies in the duration; none without a valid,
    // finite duration or with an empty range.
    static std::optional<platform::CMTime> scrubbedTime(const platform::CMTime& duration, const platform::UISlider& slider);
    void beginScrubbing();
    void scrub(const std::shared_ptr<platform::UISlider>& slider);
    void endScrubbing();

private:
    void loadCompleted(const std::shared_ptr<platform::AVURLAsset>& asset);
    void observeItem();
    void stopObservingItem();
    std::shared_ptr<CMediaPlaybackCoreDelegate> delegate() const { return delegate_.lock(); }

    std::weak_ptr<CMediaPlaybackCoreDelegate> delegate_;
    std::optional<std::string> url_;
    int32_t controlState_ = kStateNew;
    std::shared_ptr<platform::AVPlayer> player_;
    std::shared_ptr<platform::AVPlayerItem> playerItem_;
    platform::AVPlayer::TimeObserverToken timeObserver_;
    float restoreRate_ = 0.0f;
    platform::ObservationToken statusObservation_;
    platform::ObservationToken currentItemObservation_;
    std::shared_ptr<int> endObserver_;  // the key of the end-of-play registration
    uint64_t loadGeneration_ = 0;       // a completion of an older load is dropped
};
