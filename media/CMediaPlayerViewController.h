#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/CMediaPlaybackCore.h"
#include "media/CMediaPlaybackView.h"
#include "media/CMediaPlayControlView.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIViewController.h"

class CMediaPlayerViewController;

// What the media player reports to the viewer hub.
class CMediaPlayerPlaybackDelegate {
public:
    virtual ~CMediaPlayerPlaybackDelegate() = default;
    virtual void playerPlaybackBeginPlay(CMediaPlayerViewController&) {}
    // The file ended (step 0) or the next (+1) or previous (-1) button was
    // pressed.
    virtual void playerPlaybackEndPlayAndNextDurationIndex(CMediaPlayerViewController&, int64_t /*step*/) {}
    virtual void playerPlaybackLoadFailed(CMediaPlayerViewController&, const platform::Error&) {}
    virtual void playerPlaybackAtTime(CMediaPlayerViewController&, const platform::CMTime&) {}
    virtual void playerPlaybackEndScrubing(CMediaPlayerViewController&) {}
};

// Taps on the media player's picture.
class CMediaPlayerViewDelegate {
public:
    virtual ~CMediaPlayerViewDelegate() = default;
    virtual void VideoViewSingleTapped(CMediaPlayerViewController&) {}
    virtual void AudioViewDoubleTapped(CMediaPlayerViewController&) {}
};

// The viewer hub's audio and video player: one local file on a player, the
// video in a playback view (a music picture for audio), and a control bar
// of previous, play/pause and next buttons and a position slider. Previous
// and next end the file and ask the hub for the neighbouring one. The file
// starts by itself 0.1 s after the view has loaded. Main thread.
class CMediaPlayerViewController : public platform::UIViewController,
                                   public platform::UIGestureRecognizerDelegate,
                                   public CMediaPlaybackCoreDelegate {
public:
    static constexpr const char* kPlayImage = "media_play_control_play_iphone_p";
    static constexpr const char* kStopImage = "media_play_control_stop_iphone_p";
    static constexpr double kStartDelay = 0.1;
    static constexpr double kBarFadeDuration = 0.3;
    static constexpr double kBarBottomSpace = 100.0;

    static std::shared_ptr<CMediaPlayerViewController> init();
    CMediaPlayerViewController() = default;
    ~CMediaPlayerViewController() override;

    const std::optional<std::string>& URL() const { return core()->URL(); }
    void setURL(std::optional<std::string> url) { core()->setURL(std::move(url)); }
    bool isVideo() const { return isVideo_; }
    void setIsVideo(bool video) { isVideo_ = video; }
    int32_t controlState() const { return core()->controlState(); }
    int64_t controlBottomMargin() const { return controlBottomMargin_; }
    void setControlBottomMargin(int64_t margin) { controlBottomMargin_ = margin; }
    int64_t nextDurationIndex() const { return nextDurationIndex_; }
    void setPlaybackDelegate(std::weak_ptr<CMediaPlayerPlaybackDelegate> d) { playbackDelegate_ = std::move(d); }
    void setVideoViewDelegate(std::weak_ptr<CMediaPlayerViewDelegate> d) { videoViewDelegate_ = std::move(d); }

    const std::shared_ptr<platform::AVPlayer>& mPlayer() const { return core()->player(); }
    const std::shared_ptr<CMediaPlaybackView>& mPlaybackView() const { return playbackView_; }
    const std::shared_ptr<CMediaPlayControlView>& mPlayControlView() const { return controlView_; }
    const std::shared_ptr<platform::UIImageView>& mediaImageView() const { return mediaImageView_; }
    CMediaPlaybackCore& playbackCore() { return *core(); }

    void play();
    void pause();
    void stop();
    bool isPlaying() const { return core()->isPlaying(); }
    bool isScrubbing() const { return core()->isScrubbing(); }
    void playAndPauseBtnClicked();
    void fastForwardScrube();
    void fastBackwardScrube();
    void beginScrubbing() { core()->beginScrubbing(); }
    void scrub();
    void endScrubbing() { core()->endScrubbing(); }
    void enableScrubber() { core()->enableScrubber(); }
    void disableScrubber() { core()->disableScrubber(); }
    // YES shows the stop picture on the play/pause button, NO the play one.
    void setPlayPauseImageViewState(bool playing);
    void addViewGesture();
    void handleSingleTap();
    void handleDoubleTap();
    void prepareVideoFirstFrame() { play(); }
    void setConfigure(int64_t layout);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    uint64_t supportedInterfaceOrientations() const override { return 30; }

    bool gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer& recognizer, platform::UIView&) override;

    // The playback core's side.
    std::shared_ptr<platform::UISlider> coreScrubber() const override;
    platform::AVPlayerLayer* corePlayerLayer() const override;
    double coreScrubberWidth() const override;
    void coreDidBeginPlay() override;
    void coreDidPause() override { setPlayPauseImageViewState(false); }
    void coreDidStop() override { setPlayPauseImageViewState(false); }
    void coreLoadFailed(const platform::Error& error) override;
    void coreAtTime(const platform::CMTime& time) override;
    void coreDidReachEnd() override;

private:
    std::shared_ptr<CMediaPlaybackCore> core() const;
    void reportEnd(int64_t step);
    // The playback view names the file it shows.
    void showMediaName();

    mutable std::shared_ptr<CMediaPlaybackCore> core_;
    bool isVideo_ = false;
    int64_t controlBottomMargin_ = 0;
    int64_t nextDurationIndex_ = 0;
    std::weak_ptr<CMediaPlayerPlaybackDelegate> playbackDelegate_;
    std::weak_ptr<CMediaPlayerViewDelegate> videoViewDelegate_;
    std::shared_ptr<CMediaPlaybackView> playbackView_;
    std::shared_ptr<CMediaPlayControlView> controlView_;
    std::shared_ptr<platform::UIImageView> backgroudImageView_;
    std::shared_ptr<platform::UIImageView> mediaImageView_;
};
