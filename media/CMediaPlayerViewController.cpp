/*
 * Joins a playback core to a screen of views: button, slider and tap events go down to the core,
 * and the core's callbacks come back to update the play/pause picture and slider and to inform the
 * playback delegate. The core is made on first use and keeps the URL and control state, so both
 * can be set before the view loads. Loading the view builds the subviews and schedules the first
 * play. Next, previous and a natural end all finish in one report that carries a step, and
 * choosing the following file is left to the delegate.
 */
#include "media/CMediaPlayerViewController.h"

#include "platform/imaging/UIImage.h"
#include "platform/services/Device.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/Color.h"
#include "platform/ui/UITapGestureRecognizer.h"

using platform::Rect;
using platform::UIImage;

namespace {

bool onPad() { return platform::Device::currentDevice().userInterfaceIdiom() == platform::DeviceIdiom::Pad; }

}  // namespace

// Instances must be owned by a shared_ptr, because core(), viewDidLoad() and addViewGesture() call
// shared_from_this().
std::shared_ptr<CMediaPlayerViewController> CMediaPlayerViewController::init() {
    return std::make_shared<CMediaPlayerViewController>();
}

CMediaPlayerViewController::~CMediaPlayerViewController() = default;

// Creates the core on the first call, not in the constructor, where shared_from_this() has no
// owner to share yet. The member is mutable so that const getters such as URL() can trigger this.
// The core gets only a weak pointer back, since the controller owns the core and a strong one
// would keep both alive forever.
std::shared_ptr<CMediaPlaybackCore> CMediaPlayerViewController::core() const {
    if (!core_) {
        auto self = std::const_pointer_cast<CMediaPlayerViewController>(
            std::static_pointer_cast<const CMediaPlayerViewController>(shared_from_this()));
        core_ = std::make_shared<CMediaPlaybackCore>(std::weak_ptr<CMediaPlaybackCoreDelegate>(self));
    }
    return core_;
}

// ---- building the screen ----

void CMediaPlayerViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    UIViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(platform::Color::blackColor());
    // In the new state the delayed play() loads the URL's asset instead of resuming.
    core()->setControlState(CMediaPlaybackCore::kStateNew);
    const Rect bounds = root->bounds();
    // isVideo_ is read here once to choose the views, so it has to be set before the view loads; a
    // later change affects only the kind shown by showMediaName().
    if (!isVideo_) {
        backgroudImageView_ = std::make_shared<platform::UIImageView>(bounds);
        backgroudImageView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                                 platform::UIViewAutoresizingFlexibleHeight);
        root->addSubview(backgroudImageView_);
        const bool pad = onPad();
        // Only the size matters here; viewDidLayoutSubviews() centres the picture.
        mediaImageView_ = std::make_shared<platform::UIImageView>(pad ? Rect(0, 0, 269, 315) : Rect(0, 0, 145, 169));
        mediaImageView_->setImage(
            UIImage::imageNamed(pad ? "pad_detail_view_music_player_bg_icon" : "detail_view_music_player_bg_icon"));
        root->addSubview(mediaImageView_);
    }
    playbackView_ = std::make_shared<CMediaPlaybackView>(bounds);
    playbackView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                       platform::UIViewAutoresizingFlexibleHeight);
    // Added after the pictures and before the control bar, so it lies over the former and under
    // the latter.
    root->addSubview(playbackView_);
    showMediaName();

    controlView_ = CMediaPlayControlView::allocWithControlViewOwner(platform::InterfaceFileOwner(this));
    controlView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleLeftMargin |
                                      platform::UIViewAutoresizingFlexibleRightMargin |
                                      platform::UIViewAutoresizingFlexibleBottomMargin);
    controlView_->setAutoresizesSubviews(true);
    root->addSubview(controlView_);
    // Has an effect only once controlView_ is set, so it follows the bar's creation.
    setPlayPauseImageViewState(false);

    auto self = std::static_pointer_cast<CMediaPlayerViewController>(shared_from_this());
    std::weak_ptr<CMediaPlayerViewController> weak = self;
    // Connects one control to one method. A control that is already gone is skipped, and the
    // handler holds the controller weakly, so the bar the controller owns can't keep its owner
    // alive.
    auto wire = [weak](const std::weak_ptr<platform::UIControl>& control, uint64_t events,
                       void (CMediaPlayerViewController::*action)()) {
        if (auto c = control.lock())
            c->addAction([weak, action](platform::UIControl&) {
                if (auto player = weak.lock()) ((*player).*action)();
            }, events);
    };
    wire(controlView_->playBtn, platform::UIControlEventTouchUpInside, &CMediaPlayerViewController::playAndPauseBtnClicked);
    wire(controlView_->preBtn, platform::UIControlEventTouchUpInside, &CMediaPlayerViewController::fastBackwardScrube);
    wire(controlView_->nextBtn, platform::UIControlEventTouchUpInside, &CMediaPlayerViewController::fastForwardScrube);
    wire(controlView_->controlSliderBar, platform::UIControlEventTouchDown, &CMediaPlayerViewController::beginScrubbing);
    wire(controlView_->controlSliderBar, platform::UIControlEventValueChanged, &CMediaPlayerViewController::scrub);
    // Both ways of lifting the finger end the scrub; with the inside event alone, a drag that ends
    // off the slider would leave scrubbing open.
    wire(controlView_->controlSliderBar, platform::UIControlEventTouchUpInside | platform::UIControlEventTouchUpOutside,
         &CMediaPlayerViewController::endScrubbing);

    controlView_->setConfigure(onPad() ? 0 : 3);
    for (const auto& button : {controlView_->playBtn, controlView_->preBtn, controlView_->nextBtn})
        if (auto b = button.lock()) b->setEnabled(true);
    // The file starts by itself.
    platform::RunLoop::main().performAfterDelay(self, kStartDelay, [weak] {
        // The controller may be gone when the delay ends. The URL must be set by then, or this
        // start finds nothing to load.
        if (auto player = weak.lock()) player->prepareVideoFirstFrame();
    });
    nextDurationIndex_ = 0;
}

void CMediaPlayerViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    UIViewController::viewDidLayoutSubviews();
    auto root = view();
    const Rect bounds = root->bounds();
    if (mediaImageView_) mediaImageView_->setCenter(platform::Point{bounds.midX(), bounds.midY()});
    if (controlView_) {
        Rect frame = controlView_->frame();
        // Measured up from the bottom edge: with a height of 800, a bar of 120 and a margin of 0,
        // y is 800 - 120 - 0 - 100 = 580.
        frame.origin.y = bounds.size.height - frame.size.height - static_cast<double>(controlBottomMargin_) - kBarBottomSpace;
        controlView_->setFrame(frame);
        // Takes the centre's y from the frame just set, so only the horizontal position changes.
        controlView_->setCenter(platform::Point{bounds.midX(), controlView_->center().y});
    }
}

// Runs when the view is built and again on each play(), as the URL may have changed in between.
// "/music/a.mp3" is shown as "a.mp3", and no URL gives an empty name.
void CMediaPlayerViewController::showMediaName() {
    if (playbackView_)
        playbackView_->setShownMedia(isVideo_ ? "Video" : "Song",
                                     URL() ? platform::TextUtils::lastPathComponent(*URL()) : std::string());
}

void CMediaPlayerViewController::setConfigure(int64_t layout) {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    // Before the bar exists the request is dropped, and viewDidLoad() later picks its own layout.
    if (!controlView_) return;
    controlView_->setConfigure(layout);
    // The new layout may change the bar's height, from which its position is worked out.
    view()->setNeedsLayout();
}

// ---- playback ----

void CMediaPlayerViewController::play() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    // Clears the step left by a next or previous press, so that this file's natural end reports 0.
    nextDurationIndex_ = 0;
    if (isViewLoaded()) view()->setHidden(false);
    showMediaName();
    const int32_t state = core()->controlState();
    // Both states need a URL to load from; a paused file resumes without this check.
    if ((state == CMediaPlaybackCore::kStateNew || state == CMediaPlaybackCore::kStateStopped) && !URL())
        setPlayPauseImageViewState(false);
    core()->play();
}

void CMediaPlayerViewController::pause() { core()->pause(); }

void CMediaPlayerViewController::stop() { core()->stop(); }

// Decides by the core's playing state, not by the picture shown; play() then leaves the choice
// between loading and resuming to the core.
void CMediaPlayerViewController::playAndPauseBtnClicked() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    if (isPlaying())
        pause();
    else
        play();
}

// The step is passed by value, so a delegate that calls play() from the callback, which resets
// nextDurationIndex_, doesn't alter the step it was given.
void CMediaPlayerViewController::reportEnd(int64_t step) {
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackEndPlayAndNextDurationIndex(*this, step);
}

void CMediaPlayerViewController::fastForwardScrube() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    nextDurationIndex_ = 1;
    // Stops before reporting, because the delegate may start another file on this controller from
    // the callback, and a later stop would end that one.
    stop();
    reportEnd(nextDurationIndex_);
}

void CMediaPlayerViewController::fastBackwardScrube() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    nextDurationIndex_ = -1;
    stop();
    reportEnd(nextDurationIndex_);
}

void CMediaPlayerViewController::scrub() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    if (controlView_) core()->scrub(controlView_->controlSliderBar.lock());
}

void CMediaPlayerViewController::setPlayPauseImageViewState(bool playing) {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    // Core callbacks can come before the view has loaded; there is no button to update then.
    if (!controlView_) return;
    if (auto image = controlView_->playBtnImageView.lock()) image->setImage(UIImage::imageNamed(playing ? kStopImage : kPlayImage));
}

void CMediaPlayerViewController::coreDidBeginPlay() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    setPlayPauseImageViewState(true);
    // Undoes the disabling done in coreDidReachEnd(), so the slider works again when a file is
    // replayed.
    enableScrubber();
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackBeginPlay(*this);
}

void CMediaPlayerViewController::coreLoadFailed(const platform::Error& error) {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    setPlayPauseImageViewState(false);
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackLoadFailed(*this, error);
}

void CMediaPlayerViewController::coreAtTime(const platform::CMTime& time) {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackAtTime(*this, time);
}

void CMediaPlayerViewController::coreDidReachEnd() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    disableScrubber();
    setPlayPauseImageViewState(false);
    // The core loads again from the stopped state, so the next play() starts the file afresh. It
    // is set before the report, since the delegate may call play() inside it and a later write
    // would overwrite the state that call leaves.
    core()->setControlState(CMediaPlaybackCore::kStateStopped);
    reportEnd(nextDurationIndex_);
}

std::shared_ptr<platform::UISlider> CMediaPlayerViewController::coreScrubber() const {
    return controlView_ ? controlView_->controlSliderBar.lock() : nullptr;
}

platform::AVPlayerLayer* CMediaPlayerViewController::corePlayerLayer() const {
    return playbackView_ ? &playbackView_->playerLayer() : nullptr;
}

// Without a slider a width of 100 stands in, so the core still has a positive number to divide by.
double CMediaPlayerViewController::coreScrubberWidth() const {
    auto slider = coreScrubber();
    return slider ? slider->bounds().size.width : 100.0;
}

// ---- taps ----

void CMediaPlayerViewController::addViewGesture() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    // The recognizers hang on the playback view, so a call before the view has loaded does
    // nothing.
    if (!playbackView_) return;
    auto self = std::static_pointer_cast<CMediaPlayerViewController>(shared_from_this());
    auto single = std::make_shared<platform::UITapGestureRecognizer>();
    single->setNumberOfTapsRequired(1);
    single->setNumberOfTouchesRequired(1);
    single->addAction([weak = std::weak_ptr(self)](platform::UIGestureRecognizer&) {
        if (auto player = weak.lock()) player->handleSingleTap();
    }, this);
    auto twice = std::make_shared<platform::UITapGestureRecognizer>();
    twice->setNumberOfTapsRequired(2);
    twice->setNumberOfTouchesRequired(1);
    twice->addAction([weak = std::weak_ptr(self)](platform::UIGestureRecognizer&) {
        if (auto player = weak.lock()) player->handleDoubleTap();
    }, this);
    // The single tap waits until a double tap is ruled out; otherwise the first tap of a pair
    // would also toggle the control bar.
    single->requireGestureRecognizerToFail(twice);
    single->setDelegate(std::weak_ptr<platform::UIGestureRecognizerDelegate>(self));
    twice->setDelegate(std::weak_ptr<platform::UIGestureRecognizerDelegate>(self));
    playbackView_->addGestureRecognizer(single);
    playbackView_->addGestureRecognizer(twice);
}

bool CMediaPlayerViewController::gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer& recognizer,
                                                                     platform::UIView&) {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    // Refuses touches for recognizers attached to another view, and for all of them while there is
    // no playback view.
    return playbackView_ && recognizer.view() == playbackView_.get();
}

void CMediaPlayerViewController::handleSingleTap() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    // The delegate hears of the tap even when there is no bar to toggle.
    if (auto d = videoViewDelegate_.lock()) d->VideoViewSingleTapped(*this);
    if (!controlView_) return;
    // The animation blocks capture this copy, which keeps the bar alive until the fade has
    // finished even if the controller goes first.
    auto bar = controlView_;
    if (!bar->isHidden()) {
        // Hiding waits for the completion block, as a bar hidden at once would vanish without a
        // fade.
        platform::UIView::animateWithDuration(
            kBarFadeDuration, [bar] { bar->setAlpha(0.0); }, [bar](bool) { bar->setHidden(true); });
    } else {
        platform::UIView::animateWithDuration(
            kBarFadeDuration, [bar] { bar->setAlpha(1.0); }, [bar](bool) { bar->setHidden(false); });
    }
}

void CMediaPlayerViewController::handleDoubleTap() {
    QUILL_MAIN_THREAD("CMediaPlayerViewController");
    if (auto d = videoViewDelegate_.lock()) d->AudioViewDoubleTapped(*this);
}
