/*
 * Runs the common life of the music group screens: loading or redrawing the groups on appearance,
 * and keeping a stop button in step with the background player. viewDidAppear sets the button once
 * and then subscribes to playback changes, and viewDidDisappear ends that subscription. A return
 * to the foreground checks the button again after a delay. The callbacks capture the screen
 * weakly, so they do not keep it alive.
 */
#include "media/CMusicGroupViewController.h"

#include "media/MusicScreenSupport.h"
#include "media/SongPlayController.h"
#include "platform/services/MainThread.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIApplication.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"

using namespace platform;

CMusicGroupViewController::CMusicGroupViewController() : CListTableViewController(kRowHeight) {}

// Also drops the foreground observer, which viewDidLoad adds and viewDidDisappear leaves in place.
CMusicGroupViewController::~CMusicGroupViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void CMusicGroupViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    UITableViewController::viewDidLoad();
    CCustomButtons::setBackButtonOnCurrentViewController(shared_from_this());
    std::weak_ptr<CMusicGroupViewController> weak =
        std::static_pointer_cast<CMusicGroupViewController>(shared_from_this());
    // This observer stays while the screen is covered by another, unlike the playback observer,
    // which follows appearance.
    NotificationCenter::defaultCenter().addObserver(weak, UIApplication::kWillEnterForegroundNotification,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->applicationWillEnterForeground();
                                                    });
    installPullToRefresh();
    tableView()->setSeparatorStyle(1);
}

void CMusicGroupViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    UITableViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->unUseToolbarBanner();
        if (CAppDelegate::isRunningOnIPhoneDevice()) nav->showProgressView();
    }
    // Groups already held are only redrawn, so coming back to the screen does not load them a
    // second time.
    if (hasGroups()) tableView()->reloadData();
    else refresh();
}

void CMusicGroupViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    CListTableViewController::viewDidAppear(animated);
    // Playback may have started or stopped while the screen was not subscribed, so the button is
    // brought up to date before later changes are awaited.
    handle_PlaybackStateChanged();
    RegisterMusicPlayer();
}

void CMusicGroupViewController::viewDidDisappear(bool animated) {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    UITableViewController::viewDidDisappear(animated);
    DeActiveMusicPlayer();
}

void CMusicGroupViewController::adjustViewFrame() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    // Before the view is loaded there is no table to lay out.
    if (!isViewLoaded()) return;
    MusicScreenSupport::adjustBottomLayout(*tableView(), navigation(), 0.0);
}

void CMusicGroupViewController::backButtonClicked() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void CMusicGroupViewController::stopMusic() { SongPlayController::bgPlayer()->pause(); }

void CMusicGroupViewController::RegisterMusicPlayer() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    // The flag keeps two appearances in a row from subscribing twice, which would run the handler
    // twice for one change.
    if (observingPlayer_) return;
    observingPlayer_ = true;
    std::weak_ptr<CMusicGroupViewController> weak =
        std::static_pointer_cast<CMusicGroupViewController>(shared_from_this());
    NotificationCenter::defaultCenter().addObserver(weak, SongPlayController::kPlaybackStateDidChange,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->handle_PlaybackStateChanged();
                                                    });
}

void CMusicGroupViewController::DeActiveMusicPlayer() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    // Cleared together with the removal so that the next appearance can subscribe again. Naming
    // the notification leaves the foreground observer registered.
    observingPlayer_ = false;
    NotificationCenter::defaultCenter().removeObserver(this, SongPlayController::kPlaybackStateDidChange);
}

void CMusicGroupViewController::handle_PlaybackStateChanged() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    std::weak_ptr<CMusicGroupViewController> weak =
        std::static_pointer_cast<CMusicGroupViewController>(shared_from_this());
    MusicScreenSupport::updateStopButton(*this, [weak] {
        if (auto s = weak.lock()) s->stopMusic();
    });
}

void CMusicGroupViewController::applicationWillEnterForeground() {
    QUILL_MAIN_THREAD("CMusicGroupViewController");
    std::weak_ptr<CMusicGroupViewController> weak =
        std::static_pointer_cast<CMusicGroupViewController>(shared_from_this());
    // The check waits for the delay the concrete screen gives instead of reading the player at the
    // moment of return.
    RunLoop::main().performAfterDelay(shared_from_this(), foregroundDelaySeconds(), [weak] {
        if (auto s = weak.lock()) s->handle_PlaybackStateChanged();
    });
}
