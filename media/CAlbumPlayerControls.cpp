/*
 * Turns touches on a button, a slider and a share button into calls on a movie player that the bar
 * holds only weakly. The button picture, the state and the refresh timer are not changed by the
 * touch itself but follow when the player's notifications come back, and the same notifications
 * drive the calls to the delegate. Slider values are playback positions, so the slider's range has
 * to be taken from the movie's duration. The bar must be owned by a shared_ptr, since its handlers
 * use shared_from_this.
 */
#include "media/CAlbumPlayerControls.h"

#include "media/CAlbumAssetPlayerController.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/Timer.h"

using namespace platform;

namespace {
// Compares only the start of the address: "file:" further in does not count, and a missing address
// gives false.
bool slidesOverItsURL(const std::optional<std::string>& url) {
    return url && (url->rfind("assets-library:", 0) == 0 || url->rfind("file:", 0) == 0);
}
}  // namespace

std::shared_ptr<CAlbumPlayerControls> CAlbumPlayerControls::initWithFrame(const Rect& frame) {
    auto bar = std::make_shared<CAlbumPlayerControls>(frame);
    bar->setBackgroundColor(Color::clearColor());
    bar->playPauseButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    bar->playPauseButton_->setImageForState(UIImage::imageNamed("video_control_suspend"), UIControlStateNormal);
    bar->playPauseButton_->setImageForState(UIImage::imageNamed("video_control_play"), UIControlStateSelected);
    // Selected shows the play picture, which matches the initial stopped state; unselected shows
    // the suspend picture.
    bar->playPauseButton_->setSelected(true);
    bar->playPauseButton_->addTarget(bar, &CAlbumPlayerControls::playPausePressed, UIControlEventTouchUpInside);
    bar->addSubview(bar->playPauseButton_);
    bar->durationSlider_ = std::make_shared<UISlider>();
    bar->durationSlider_->setValue(0.0f);
    bar->durationSlider_->setContinuous(true);
    bar->durationSlider_->addTarget(bar, &CAlbumPlayerControls::durationSliderValueChanged,
                                    UIControlEventValueChanged);
    bar->durationSlider_->addTarget(bar, &CAlbumPlayerControls::durationSliderTouchBegan, UIControlEventTouchDown);
    // A release outside the slider counts too, otherwise a drag that ends off the control would
    // leave the movie as durationSliderTouchBegan left it, paused.
    bar->durationSlider_->addTarget(bar, &CAlbumPlayerControls::durationSliderTouchEnded,
                                    UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
    bar->addSubview(bar->durationSlider_);
    bar->shareBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    bar->shareBtn_->setImageForState(UIImage::imageNamed("share"), UIControlStateNormal);
    bar->shareBtn_->setImageForState(UIImage::imageNamed("share_c"), UIControlStateHighlighted);
    bar->shareBtn_->addTarget(bar, &CAlbumPlayerControls::shareBtnClicked, UIControlEventTouchUpInside);
    bar->addSubview(bar->shareBtn_);

    // The handlers hold the bar weakly, so being registered does not keep it alive, and a handler
    // that runs after its end does nothing.
    std::weak_ptr<CAlbumPlayerControls> weak = bar;
    auto& center = NotificationCenter::defaultCenter();
    auto hear = [weak](void (CAlbumPlayerControls::*handler)(const Notification&)) {
        return [weak, handler](const Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        };
    };
    center.addObserver(bar, MPMoviePlayerController::kPlaybackStateDidChangeNotification,
                       hear(&CAlbumPlayerControls::moviePlaybackStateDidChange));
    center.addObserver(bar, MPMoviePlayerController::kPlaybackDidFinishNotification,
                       hear(&CAlbumPlayerControls::movieFinished));
    center.addObserver(bar, MPMoviePlayerController::kDurationAvailableNotification,
                       hear(&CAlbumPlayerControls::movieDurationAvailable));
    center.addObserver(bar, MPMoviePlayerController::kLoadStateDidChangeNotification,
                       hear(&CAlbumPlayerControls::movieLoadStateDidChange));
    bar->setNeedsLayout();
    return bar;
}

CAlbumPlayerControls::~CAlbumPlayerControls() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (durationTimer_) durationTimer_->invalidate();
}

void CAlbumPlayerControls::layoutSubviews() {
    QUILL_MAIN_THREAD("CAlbumPlayerControls");
    const Size size = bounds().size;
    playPauseButton_->setFrame(Rect(0, 0, 50, size.height));
    // The slider keeps its own height and is centred vertically. In a bar 320 wide it runs from 55
    // to 270, where the share button begins.
    const double sliderHeight = durationSlider_->frame().height();
    durationSlider_->setFrame(Rect(55, (size.height - sliderHeight) / 2.0, size.width - 105, sliderHeight));
    shareBtn_->setFrame(Rect(size.width - 50, 0, 50, size.height));
}

void CAlbumPlayerControls::pause() {
    if (auto p = player()) p->pause();
}

void CAlbumPlayerControls::play() {
    if (auto p = player()) p->play();
}

// Leaves the button picture alone; that changes once the player reports its new state. Every state
// other than playing leads to play, and without a player nothing happens.
void CAlbumPlayerControls::playPausePressed(UIControl&) {
    auto p = player();
    if (p && p->playbackState() == MPMoviePlaybackState::Playing) {
        p->pause();
    } else {
        play();
    }
}

void CAlbumPlayerControls::durationSliderTouchBegan(UIControl&) { pause(); }

void CAlbumPlayerControls::durationSliderValueChanged(UIControl&) {
    if (auto p = player()) p->setCurrentPlaybackTime(durationSlider_->value());
}

// Seeks once more to the final value before playing. Playback starts whatever the player was doing
// before the drag.
void CAlbumPlayerControls::durationSliderTouchEnded(UIControl&) {
    if (auto p = player()) p->setCurrentPlaybackTime(durationSlider_->value());
    play();
}

void CAlbumPlayerControls::shareBtnClicked(UIControl&) {
    pause();
    // The delegate may let go of the bar during the call, so a reference is held until it returns.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->CAlbumPlayerControlsSharedBtnClicked(*this);
}

void CAlbumPlayerControls::moviePlaybackStateDidChange(const Notification&) {
    auto p = player();
    // Without a player of its own the bar reads stopped.
    const auto playbackState = p ? p->playbackState() : MPMoviePlaybackState::Stopped;
    // Keeps the bar alive through the delegate calls below. The local p does the same for the
    // player, even if the delegate takes it away from the bar.
    auto keep = shared_from_this();
    auto d = delegate();
    switch (playbackState) {
        case MPMoviePlaybackState::Stopped:
            state_ = kStateStopped;
            playPauseButton_->setSelected(true);
            stopDurationTimer();
            if (d) d->CAlbumPlayerControlsStoppedPlay(*this);
            break;
        case MPMoviePlaybackState::Playing:
            playPauseButton_->setSelected(false);
            startDurationTimer();
            // For a library or file address the slider range is set right away; for other
            // addresses it is set when the duration notification arrives.
            if (p && slidesOverItsURL(p->contentURL())) setDurationSliderMaxMinValues();
            // During this call state_ still has its previous value, whereas the stopped and paused
            // cases set it before they call the delegate.
            if (d) d->CAlbumPlayerControlsStartedPlay(*this);
            state_ = kStatePlaying;
            break;
        case MPMoviePlaybackState::Paused:
            state_ = kStateStopped;
            playPauseButton_->setSelected(true);
            stopDurationTimer();
            if (d) d->CAlbumPlayerControlsPausedPlay(*this);
            break;
        case MPMoviePlaybackState::Interrupted:
            // The button picture and the timer stay as they were, and the delegate is not told.
            state_ = kStateInterrupted;
            break;
        case MPMoviePlaybackState::SeekingForward:
        case MPMoviePlaybackState::SeekingBackward:
            state_ = kStatePlaying;
            break;
    }
}

void CAlbumPlayerControls::movieFinished(const Notification&) {
    playPauseButton_->setSelected(true);
    stopDurationTimer();
    if (auto p = player()) p->setCurrentPlaybackTime(0.0);
    // The timer has been stopped, so the slider has to be moved to the rewound position here.
    monitorMoviePlayback();
    state_ = kStateStopped;
}

void CAlbumPlayerControls::movieLoadStateDidChange(const Notification&) {
    auto p = player();
    // Either flag is enough. Only state_ changes: being ready to play neither starts the timer nor
    // touches the button.
    if (p && (p->loadState() & (MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK)) != 0) {
        state_ = kStatePlaying;
    }
}

void CAlbumPlayerControls::movieDurationAvailable(const Notification&) { setDurationSliderMaxMinValues(); }

void CAlbumPlayerControls::startDurationTimer() {
    // A repeated playing notification would otherwise leave an earlier timer running beside the
    // new one.
    stopDurationTimer();
    std::weak_ptr<CAlbumPlayerControls> weak = std::static_pointer_cast<CAlbumPlayerControls>(shared_from_this());
    // Refreshes on the next turn of the main loop, so the slider need not wait 0.5 s for the first
    // tick.
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->monitorMoviePlayback();
    });
    durationTimer_ = Timer::scheduledTimer(kRefreshInterval, true, [weak](Timer&) {
        if (auto self = weak.lock()) self->monitorMoviePlayback();
    });
}

void CAlbumPlayerControls::stopDurationTimer() {
    if (durationTimer_) durationTimer_->invalidate();
    // isRefreshing tests this pointer, so invalidating the timer alone would still read as
    // refreshing.
    durationTimer_.reset();
}

void CAlbumPlayerControls::monitorMoviePlayback() {
    if (auto p = player()) durationSlider_->setValue(static_cast<float>(p->currentPlaybackTime()));
}

void CAlbumPlayerControls::setDurationSliderMaxMinValues() {
    durationSlider_->setMinimumValue(0.0f);
    // Without a player the earlier maximum stays.
    if (auto p = player()) durationSlider_->setMaximumValue(static_cast<float>(p->duration()));
}
