#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/UIButton.h"
#include "platform/ui/UISlider.h"
#include "platform/ui/UIView.h"

namespace platform {
class Timer;
struct Notification;
}  // namespace platform

class CAlbumAssetPlayerController;
class CAlbumPlayerControls;

// What the control bar reports about its own player.
class CAlbumPlayerControlsDelegate {
public:
    virtual ~CAlbumPlayerControlsDelegate() = default;
    virtual void CAlbumPlayerControlsStartedPlay(CAlbumPlayerControls&) = 0;
    virtual void CAlbumPlayerControlsPausedPlay(CAlbumPlayerControls&) = 0;
    virtual void CAlbumPlayerControlsStoppedPlay(CAlbumPlayerControls&) = 0;
    virtual void CAlbumPlayerControlsSharedBtnClicked(CAlbumPlayerControls&) = 0;
};

// The video control bar: play/pause, a position slider and a share button
// over an embedded player. It hears the movie notifications of every player
// in the application and reads the state of its own player, so without one
// it reads stopped. While its player plays, the slider follows the position
// every 0.5 s. Main thread.
class CAlbumPlayerControls : public platform::UIView {
public:
    // state
    static constexpr int32_t kStateStopped = 0;      // stopped or paused
    static constexpr int32_t kStateInterrupted = 1;
    static constexpr int32_t kStatePlaying = 2;      // playing, seeking or ready to play
    static constexpr double kRefreshInterval = 0.5;

    static std::shared_ptr<CAlbumPlayerControls> initWithFrame(const platform::Rect& frame);
    explicit CAlbumPlayerControls(const platform::Rect& frame) : UIView(frame) {}
    ~CAlbumPlayerControls() override;

    std::shared_ptr<CAlbumAssetPlayerController> player() const { return player_.lock(); }
    void setPlayer(std::weak_ptr<CAlbumAssetPlayerController> player) { player_ = std::move(player); }
    std::shared_ptr<CAlbumPlayerControlsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CAlbumPlayerControlsDelegate> delegate) { delegate_ = std::move(delegate); }
    int32_t state() const { return state_; }
    const std::shared_ptr<platform::UIButton>& playPauseButton() const { return playPauseButton_; }
    const std::shared_ptr<platform::UISlider>& durationSlider() const { return durationSlider_; }
    const std::shared_ptr<platform::UIButton>& shareBtn() const { return shareBtn_; }
    bool isRefreshing() const { return durationTimer_ != nullptr; }

    void layoutSubviews() override;

private:
    void playPausePressed(platform::UIControl&);
    void durationSliderValueChanged(platform::UIControl&);
    void durationSliderTouchBegan(platform::UIControl&);
    void durationSliderTouchEnded(platform::UIControl&);
    void shareBtnClicked(platform::UIControl&);
    void moviePlaybackStateDidChange(const platform::Notification&);
    void movieFinished(const platform::Notification&);
    void movieDurationAvailable(const platform::Notification&);
    void movieLoadStateDidChange(const platform::Notification&);
    void startDurationTimer();
    void stopDurationTimer();
    void monitorMoviePlayback();
    void setDurationSliderMaxMinValues();
    void pause();
    void play();

    std::weak_ptr<CAlbumAssetPlayerController> player_;
    std::weak_ptr<CAlbumPlayerControlsDelegate> delegate_;
    int32_t state_ = kStateStopped;
    std::shared_ptr<platform::UIButton> playPauseButton_;
    std::shared_ptr<platform::UISlider> durationSlider_;
    std::shared_ptr<platform::Timer> durationTimer_;
    std::shared_ptr<platform::UIButton> shareBtn_;
};
