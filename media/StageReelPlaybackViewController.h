#pragma once
#include <memory>
#include <optional>
#include <string>

#include "media/CMediaPlaybackCore.h"
#include "media/CMediaPlaybackView.h"
#include "platform/ui/UISlider.h"
#include "platform/ui/UIViewController.h"

class StageReelPlaybackViewController;

// What the sample player reports; called only while the delegate lives.
class AVPlayerPlaybackDelegate {
public:
    virtual ~AVPlayerPlaybackDelegate() = default;
    virtual void playerPlaybackBeginPlay(StageReelPlaybackViewController&) = 0;
    virtual void playerPlaybackEndPlay(StageReelPlaybackViewController&) = 0;
    virtual void playerPlaybackLoadFailed(StageReelPlaybackViewController&, const platform::Error&) = 0;
    virtual void playerPlaybackAtTime(StageReelPlaybackViewController&, const platform::CMTime&) = 0;
};

// A second, simpler player screen for one media URL on the same playback
// core as the media player: the playback view and a position slider from
// its interface file, no control bar, its own delegate, and its view hidden
// when it stops. Main thread.
class StageReelPlaybackViewController : public platform::UIViewController, public CMediaPlaybackCoreDelegate {
public:
    static constexpr const char* kInterfaceFile = "StageReelPlaybackView";

    // From "StageReelPlaybackView-iPad" on the pad, else "StageReelPlaybackView".
    static std::shared_ptr<StageReelPlaybackViewController> init();
    static void registerInterfaceFiles();
    StageReelPlaybackViewController() = default;

    const std::optional<std::string>& URL() const { return core()->URL(); }
    void setURL(std::optional<std::string> url) { core()->setURL(std::move(url)); }
    int32_t controlState() const { return core()->controlState(); }
    void setPlaybackDelegate(std::weak_ptr<AVPlayerPlaybackDelegate> d) { playbackDelegate_ = std::move(d); }
    const std::shared_ptr<platform::AVPlayer>& mPlayer() const { return core()->player(); }
    CMediaPlaybackCore& playbackCore() { return *core(); }

    void play();
    void pause() { core()->pause(); }
    void stop() { core()->stop(); }
    bool isPlaying() const { return core()->isPlaying(); }
    bool isScrubbing() const { return core()->isScrubbing(); }
    void beginScrubbing() { core()->beginScrubbing(); }
    void scrub() { core()->scrub(mScrubber.lock()); }
    void endScrubbing() { core()->endScrubbing(); }
    void enableScrubber() { core()->enableScrubber(); }
    void disableScrubber() { core()->disableScrubber(); }

    void viewDidLoad() override;
    uint64_t supportedInterfaceOrientations() const override { return 30; }

    // Outlets of the interface file.
    std::shared_ptr<CMediaPlaybackView> mPlaybackView;
    std::weak_ptr<platform::UISlider> mScrubber;

    std::shared_ptr<platform::UISlider> coreScrubber() const override { return mScrubber.lock(); }
    platform::AVPlayerLayer* corePlayerLayer() const override {
        return mPlaybackView ? &mPlaybackView->playerLayer() : nullptr;
    }
    // Without a slider the width is 0, which gives the core's fallback.
    double coreScrubberWidth() const override;
    bool coreMovesScrubber() const override { return false; }
    void coreDidBeginPlay() override;
    void coreDidStop() override;
    void coreLoadFailed(const platform::Error& error) override;
    void coreAtTime(const platform::CMTime& time) override;
    void coreDidReachEnd() override;

private:
    std::shared_ptr<CMediaPlaybackCore> core() const;

    mutable std::shared_ptr<CMediaPlaybackCore> core_;
    std::weak_ptr<AVPlayerPlaybackDelegate> playbackDelegate_;
};
