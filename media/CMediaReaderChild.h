#pragma once
#include <memory>
#include <string>

#include "local/CGReaderViewController.h"
#include "media/CMediaPlayerViewController.h"

// The viewer hub's child for videos and audio files: the media player, whose
// taps and playback events go back to the hub.
class CMediaReaderChild : public CReaderChild, public CMediaPlayerPlaybackDelegate, public CMediaPlayerViewDelegate {
public:
    // The player on the file, in its video or audio form.
    static std::shared_ptr<CReaderChild> make(const CGReaderViewController::Hub& hub, const std::string& path,
                                              bool isVideo);
    // The video and audio kinds: played, paused as the hub goes away or the
    // application to the background, stopped as the child goes.
    static CReaderKind videoKind();
    static CReaderKind audioKind();
    CMediaReaderChild(CGReaderViewController::Hub hub, std::shared_ptr<CMediaPlayerViewController> player)
        : hub_(std::move(hub)), player_(std::move(player)) {}

    std::shared_ptr<platform::UIViewController> viewController() override { return player_; }
    void setURL(const std::string& path) override { player_->setURL(path); }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void stop() override { player_->stop(); }
    bool isPlaying() const override { return player_->isPlaying(); }
    void addViewGesture() override { player_->addViewGesture(); }
    void setConfigure(int64_t layout) override { player_->setConfigure(layout); }

    void playerPlaybackBeginPlay(CMediaPlayerViewController&) override;
    void playerPlaybackEndPlayAndNextDurationIndex(CMediaPlayerViewController&, int64_t step) override;
    void playerPlaybackLoadFailed(CMediaPlayerViewController&, const platform::Error&) override;
    void playerPlaybackAtTime(CMediaPlayerViewController&, const platform::CMTime& time) override;
    void playerPlaybackEndScrubing(CMediaPlayerViewController&) override;
    void VideoViewSingleTapped(CMediaPlayerViewController&) override;
    void AudioViewDoubleTapped(CMediaPlayerViewController&) override;

    const std::shared_ptr<CMediaPlayerViewController>& player() const { return player_; }

private:
    CGReaderViewController::Hub hub_;
    std::shared_ptr<CMediaPlayerViewController> player_;
};
