/*
 * Keeps the background song player reachable from the system's remote controls. Placing the view
 * in a window makes it report its appearance to the controller, which starts receiving remote
 * events and makes the view first responder; leaving the window undoes both. Events then arrive in
 * one handler, which passes them on to the shared background player. Separately, application
 * notifications registered when the view loads start a background task on resigning active and end
 * it on becoming active. The held task id is the state shared by those handlers, the expiry
 * handler and the destructor.
 */
#include "media/IMMusicPlayerController.h"

#include "media/SongPlayController.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/MainThread.h"
#include "platform/ui/MPNowPlayingInfoCenter.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

using platform::UIApplication;

namespace {

// The controller's view: it may become first responder, and it tells its
// controller when it reaches a window (appears) or leaves one.
class MusicPlayerView : public platform::UIView {
public:
    using UIView::UIView;
    bool canBecomeFirstResponder() const override { return true; }
    // Runs on entering and on leaving a window, so the window pointer tells which of the two
    // happened. A view without a controller reports nothing.
    void didMoveToWindow() override {
        auto* controller = viewControllerPointer();
        if (!controller) return;
        if (windowPointer())
            controller->viewDidAppear(false);
        else
            controller->viewWillDisappear(false);
    }
};

}  // namespace

std::shared_ptr<IMMusicPlayerController> IMMusicPlayerController::sharedMusicPlayerController() {
    return platform::InstanceOwner::shared<IMMusicPlayerController>([] { return init(); });
}

// The instance must be owned by a shared_ptr: viewDidLoad and appWillResignActive call
// shared_from_this, which throws for an object that has no such owner.
std::shared_ptr<IMMusicPlayerController> IMMusicPlayerController::init() {
    return std::make_shared<IMMusicPlayerController>();
}

IMMusicPlayerController::~IMMusicPlayerController() {
    // The key exists only once the view has loaded; before that nothing was registered and there
    // is nothing to remove.
    if (notificationKey_) platform::NotificationCenter::defaultCenter().removeObserver(notificationKey_.get());
    endHeldTask();
}

void IMMusicPlayerController::loadView() { setView(std::make_shared<MusicPlayerView>(platform::Rect(0, 0, 0, 0))); }

void IMMusicPlayerController::viewDidLoad() {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    UIViewController::viewDidLoad();
    // One key stands for all three registrations below, so the destructor drops them with a single
    // call. Its address is the identity; the value 0 is not read.
    notificationKey_ = std::make_shared<int>(0);
    // The observers hold the controller weakly, so a registration does not keep it alive, and a
    // notification that comes after its end does nothing.
    std::weak_ptr<IMMusicPlayerController> weak =
        std::static_pointer_cast<IMMusicPlayerController>(shared_from_this());
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(notificationKey_, UIApplication::kDidBecomeActiveNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appBecomeActive();
    });
    center.addObserver(notificationKey_, UIApplication::kWillResignActiveNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appWillResignActive();
    });
    // Remote events go to the first responder's chain only: a field that
    // had the focus leaves nothing holding it, and the receiver takes it back.
    center.addObserver(notificationKey_, platform::UITextField::kUIKeyboardDidHideNotification,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->takeBackFirstResponder();
                       });
}

void IMMusicPlayerController::takeBackFirstResponder() {
    // Only while placed and receiving: its view is in a window once it appeared.
    auto v = viewIfLoaded();
    // Focus held by another view is left alone: the first responder is taken only when there is
    // none at all.
    if (!v || !v->windowPointer() || platform::UIView::currentFirstResponder()) return;
    v->becomeFirstResponder();
}

void IMMusicPlayerController::makeItDisplay() {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    // Repeated calls place the view once. Only setExsit(false) opens the way for another
    // placement.
    if (exsit_) return;
    std::shared_ptr<platform::UIView> container;
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        container = platform::UIWindow::keyWindow();
    } else if (auto app = CAppDelegate::sharedAppDelegate(); app && app->cframework()) {
        container = app->cframework()->view();
    }
    // Without a container the flag stays false, so a later call can try again once the window or
    // the framework controller is there.
    if (!container) return;
    // Index 0 puts the view beneath its siblings, where it covers none of them.
    container->insertSubviewAtIndex(view(), 0);
    exsit_ = true;
}

void IMMusicPlayerController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    UIViewController::viewDidAppear(animated);
    UIApplication::sharedApplication().beginReceivingRemoteControlEvents();
    view()->becomeFirstResponder();
}

void IMMusicPlayerController::viewWillDisappear(bool animated) {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication().endReceivingRemoteControlEvents();
    // viewIfLoaded is used so that disappearing does not create a view just to make it give up the
    // focus.
    if (auto v = viewIfLoaded()) v->resignFirstResponder();
}

void IMMusicPlayerController::remoteControlReceivedWithEvent(const platform::UIEvent& event) {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    if (event.type != platform::UIEvent::RemoteControl) return;
    auto player = SongPlayController::bgPlayer();
    switch (event.subtype) {
        // Play and pause act only when they change the state: a play event during playback leaves
        // the song running undisturbed. The toggle event below picks its action from the same
        // state.
        case platform::UIEvent::RemoteControlPlay:
            if (!player->isPlaying()) player->play();
            break;
        case platform::UIEvent::RemoteControlPause:
            if (player->isPlaying()) player->pause();
            break;
        case platform::UIEvent::RemoteControlTogglePlayPause:
            if (player->isPlaying())
                player->pause();
            else
                player->play();
            break;
        case platform::UIEvent::RemoteControlNextTrack: player->next(); break;
        case platform::UIEvent::RemoteControlPreviousTrack: player->previous(); break;
        default: break;  // stop and seeking are ignored
    }
}

void IMMusicPlayerController::endHeldTask() {
    if (oldTaskId_ == UIApplication::kBackgroundTaskInvalid) return;
    // The id is copied and the field cleared before the task is ended, so each held id is ended
    // here once. A second call finds the invalid id and returns, which lets the destructor,
    // resigning and becoming active all call this freely.
    const auto task = oldTaskId_;
    oldTaskId_ = UIApplication::kBackgroundTaskInvalid;
    UIApplication::sharedApplication().endBackgroundTask(task);
}

void IMMusicPlayerController::appWillResignActive() {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    // A task still held from an earlier resignation ends first, so no task
    // outlives its expiry.
    endHeldTask();
    std::weak_ptr<IMMusicPlayerController> weak =
        std::static_pointer_cast<IMMusicPlayerController>(shared_from_this());
    // The handler has to be passed in before the id is known, so both share this box: it starts
    // invalid and receives the id when the begin call returns.
    auto task = std::make_shared<UIApplication::BackgroundTaskIdentifier>(UIApplication::kBackgroundTaskInvalid);
    *task = UIApplication::sharedApplication().beginBackgroundTaskWithExpirationHandler([weak, task] {
        // The expired task is ended even if the controller is already gone, since this needs only
        // the id in the box.
        UIApplication::sharedApplication().endBackgroundTask(*task);
        // The field is cleared only if it still names this task. If task 3 expires while the field
        // holds 4, the field keeps 4 and endHeldTask can still end it.
        if (auto self = weak.lock(); self && self->oldTaskId_ == *task)
            self->oldTaskId_ = UIApplication::kBackgroundTaskInvalid;
    });
    oldTaskId_ = *task;
}

void IMMusicPlayerController::appBecomeActive() { endHeldTask(); }

void IMMusicPlayerController::setBackgroudMediaInfoAndTitleAndArtistPlayDuration(
    const std::shared_ptr<platform::UIImage>& image, const std::string& title, const std::string& artist,
    double duration) {
    QUILL_MAIN_THREAD("IMMusicPlayerController");
    using platform::MPNowPlayingInfoCenter;
    platform::PlistValue::Dictionary info{
        {MPNowPlayingInfoCenter::kAlbumTitle, platform::PlistValue(title)},
        {MPNowPlayingInfoCenter::kArtist, platform::PlistValue(artist)},
        {MPNowPlayingInfoCenter::kPlaybackDuration, platform::PlistValue(duration)},
    };
    // The artwork is recorded by its picture's size: the record keeps no
    // picture.
    if (image)
        info[MPNowPlayingInfoCenter::kArtwork] = platform::PlistValue(platform::PlistValue::Dictionary{
            {"width", platform::PlistValue(image->size().width)}, {"height", platform::PlistValue(image->size().height)}});
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    // The earlier record is cleared before the new one is set, so an artwork entry from a previous
    // song does not stay when this one has none.
    center->setNowPlayingInfo(std::nullopt);
    center->setNowPlayingInfo(info);
}
