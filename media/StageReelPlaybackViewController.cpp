/*
 * Connects one view, holding a playback view and a slider, to a CMediaPlaybackCore that does the
 * playing. Slider events and the public commands go to the core; the core calls back through the
 * coreXxx methods, which hide the view or pass the event to the playback delegate. The view comes
 * from a builder registered under an interface file name, so init() registers the builders before
 * it sets a name.
 */
#include "media/StageReelPlaybackViewController.h"

#include "platform/services/Device.h"
#include "platform/services/MainThread.h"
#include "platform/ui/InterfaceFile.h"

namespace {

// The file's view: the playback view filling it and a slider at its foot.
void buildStageReelView(platform::InterfaceFileContents&, const platform::InterfaceFileOwner& owner, double width,
                        double height) {
    auto* controller = owner.as<StageReelPlaybackViewController>();
    // An owner of another class gets no view and no outlets.
    if (!controller) return;
    auto root = std::make_shared<platform::UIView>(platform::Rect(0, 0, width, height));
    auto playback = std::make_shared<CMediaPlaybackView>(root->bounds());
    playback->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
    root->addSubview(playback);
    // On the 320 by 480 layout the slider is 280 wide at y 420. The flexible top margin keeps it
    // at the foot when the view grows.
    auto slider = std::make_shared<platform::UISlider>(platform::Rect(20, height - 60, width - 40, 23));
    slider->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(slider);
    controller->mPlaybackView = playback;
    controller->mScrubber = slider;
    // The controller owns the view, the view the slider and the slider its actions, so a strong
    // pointer here would close a cycle and none of them would be freed.
    auto weak = std::weak_ptr<StageReelPlaybackViewController>(
        std::static_pointer_cast<StageReelPlaybackViewController>(controller->shared_from_this()));
    auto wire = [&](uint64_t events, void (StageReelPlaybackViewController::*action)()) {
        slider->addAction([weak, action](platform::UIControl&) {
            if (auto c = weak.lock()) ((*c).*action)();
        }, events);
    };
    wire(platform::UIControlEventTouchDown, &StageReelPlaybackViewController::beginScrubbing);
    wire(platform::UIControlEventValueChanged, &StageReelPlaybackViewController::scrub);
    // A finger may lift inside or outside the slider; both must end the scrubbing that touch down
    // began.
    wire(platform::UIControlEventTouchUpInside | platform::UIControlEventTouchUpOutside,
         &StageReelPlaybackViewController::endScrubbing);
    controller->setView(root);
}

}  // namespace

void StageReelPlaybackViewController::registerInterfaceFiles() {
    using platform::InterfaceFile;
    // The check lets init() call this each time and leaves a builder already registered under the
    // name in place.
    if (!InterfaceFile::isRegistered(kInterfaceFile))
        InterfaceFile::registerBuilder(kInterfaceFile, [](platform::InterfaceFileContents& c,
                                                          const platform::InterfaceFileOwner& o) {
            buildStageReelView(c, o, 320, 480);
        });
    const std::string pad = std::string(kInterfaceFile) + "-iPad";
    if (!InterfaceFile::isRegistered(pad))
        InterfaceFile::registerBuilder(pad, [](platform::InterfaceFileContents& c, const platform::InterfaceFileOwner& o) {
            buildStageReelView(c, o, 768, 1024);
        });
}

std::shared_ptr<StageReelPlaybackViewController> StageReelPlaybackViewController::init() {
    registerInterfaceFiles();
    auto controller = std::make_shared<StageReelPlaybackViewController>();
    const bool pad = platform::Device::currentDevice().userInterfaceIdiom() == platform::DeviceIdiom::Pad;
    controller->setNibName(pad ? std::string(kInterfaceFile) + "-iPad" : std::string(kInterfaceFile));
    return controller;
}

std::shared_ptr<CMediaPlaybackCore> StageReelPlaybackViewController::core() const {
    if (!core_) {
        // The core is made on first use because shared_from_this() does not work inside the
        // constructor. The const cast is needed since const getters also come through here, while
        // the delegate interface has methods that are not const.
        auto self = std::const_pointer_cast<StageReelPlaybackViewController>(
            std::static_pointer_cast<const StageReelPlaybackViewController>(shared_from_this()));
        core_ = std::make_shared<CMediaPlaybackCore>(std::weak_ptr<CMediaPlaybackCoreDelegate>(self));
    }
    return core_;
}

void StageReelPlaybackViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    UIViewController::viewDidLoad();
    core()->setControlState(CMediaPlaybackCore::kStateNew);
}

void StageReelPlaybackViewController::play() {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    // Undoes the hiding done by coreDidStop(). The check avoids touching a view that has not been
    // loaded yet.
    if (isViewLoaded()) view()->setHidden(false);
    core()->play();
}

double StageReelPlaybackViewController::coreScrubberWidth() const {
    auto slider = mScrubber.lock();
    return slider ? slider->bounds().size.width : 0.0;
}

void StageReelPlaybackViewController::coreDidBeginPlay() {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackBeginPlay(*this);
}

void StageReelPlaybackViewController::coreDidStop() {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    // Only the view is hidden; the delegate is not told of a stop here, but of an end in
    // coreDidReachEnd().
    if (isViewLoaded()) view()->setHidden(true);
}

void StageReelPlaybackViewController::coreLoadFailed(const platform::Error& error) {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackLoadFailed(*this, error);
}

void StageReelPlaybackViewController::coreAtTime(const platform::CMTime& time) {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackAtTime(*this, time);
}

void StageReelPlaybackViewController::coreDidReachEnd() {
    QUILL_MAIN_THREAD("StageReelPlaybackViewController");
    // Stopping comes before the report, so a delegate that starts another URL from its handler is
    // not stopped again afterwards.
    stop();
    if (auto d = playbackDelegate_.lock()) d->playerPlaybackEndPlay(*this);
}
