/*
 * Makes a movie player with a clear background and no built-in controls, and ties its content URL
 * to a control bar owned elsewhere. The bar has to be set, and still be alive, before a URL is
 * accepted.
 */
#include "media/CAlbumAssetPlayerController.h"

#include <stdexcept>

#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIView.h"

using namespace platform;

std::shared_ptr<CAlbumAssetPlayerController> CAlbumAssetPlayerController::initWithFrame(const Rect& frame) {
    auto player = std::make_shared<CAlbumAssetPlayerController>();
    player->view()->setFrame(frame);
    player->view()->setBackgroundColor(Color::clearColor());
    player->setControlStyle(MPMovieControlStyle::None);
    return player;
}

void CAlbumAssetPlayerController::setFrame(const Rect& frame) { view()->setFrame(frame); }

void CAlbumAssetPlayerController::setControls(const std::shared_ptr<CAlbumPlayerControls>& controls) {
    QUILL_MAIN_THREAD("CAlbumAssetPlayerController");
    if (playControls_.lock() != controls) playControls_ = controls;
}

void CAlbumAssetPlayerController::setContentURL(const std::optional<std::string>& url) {
    QUILL_MAIN_THREAD("CAlbumAssetPlayerController");
    // The bar is held weakly, so one that was set but has since been destroyed also throws. The
    // throw comes before the base call, leaving the player's URL as it was.
    if (playControls_.expired()) {
        throw std::logic_error(std::string(kExceptionName) + ": " + kContentURLBeforeControls);
    }
    MPMoviePlayerController::setContentURL(url);
}

void CAlbumAssetPlayerController::videoLoadStateChanged(const Notification&) {
    QUILL_MAIN_THREAD("CAlbumAssetPlayerController");
    // The load state is a bit mask; until this bit is set the observer stays for the next change.
    if ((loadState() & MPMovieLoadStatePlayable) == 0) return;
    RunLoop::main().cancelPreviousPerformRequests(this);
    NotificationCenter::defaultCenter().removeObserver(this, kLoadStateDidChangeNotification);
}
