/*
 * Takes songs from a tap to the background player and keeps the list's rows in step with that
 * player. PlayMusicWithMediaItems shows the loading indicator and calls checkWithItem, whose
 * worker tests the files and posts the outcome to the main thread, where either an alert appears
 * or playback starts. From then on the player's notifications drive the rows: a change of song or
 * state leads to checkPlayingItem, progress to handle_PlaybackAtTime. Marks and play times are
 * stored in the list's song objects, and the cells are redrawn from those.
 */
#include "media/CSongListPlayback.h"

#include "media/CSongListViewController.h"
#include "media/IMMusicPlayerController.h"
#include "media/MPMediaLibrary.h"
#include "media/MusicScreenSupport.h"
#include "media/SongAssetCheck.h"
#include "media/SongPlayController.h"
#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PlistValue.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UIAlertView.h"
#include "shell/CAlertViewManager.h"

using namespace platform;

namespace {
// Compares IDs because two library queries may hand out different objects for one song. Null on
// either side is no match, so a failed lookup marks no row.
bool isSameSong(const std::shared_ptr<const MPMediaItem>& a, const std::shared_ptr<const MPMediaItem>& b) {
    return a && b && a->persistentID() == b->persistentID();
}
}  // namespace

void CSongListPlayback::PlayMusicWithMediaItems(const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    QUILL_MAIN_THREAD("CSongListPlayback");
    list_.ControlLoadingPageIsLoading(true);
    // Recorded so that checkItemHasUnsupportItem can tell playing from an export; it leaves out
    // its export alert for this operation.
    list_.handOff_.setOperation(CSongListViewController::kOperationPlay);
    checkWithItem(items);
}

// Returns before the check is done. The worker has its own copy of the items, so the caller's
// vector may go away. Both outcomes begin by turning the loading indicator off, and the last line
// does the same when no worker could be started. If the screen has ended meanwhile, the outcome is
// dropped.
void CSongListPlayback::checkWithItem(const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    QUILL_MAIN_THREAD("CSongListPlayback");
    list_.unSupportItem_.reset();
    std::weak_ptr<CSongListViewController> weak = list_.self();
    // The check runs on a worker and hands its outcome to the main thread;
    // the failing song travels with it rather than through a shared field.
    auto worker = WorkerThread::detachNewThread("song check", [weak, items] {
        std::shared_ptr<const MPMediaItem> failing;
        const bool failed = SongAssetCheck::findUnplayable(items, failing);
        RunLoop::main().post([weak, items, failing, failed] {
            auto s = weak.lock();
            if (!s) return;
            if (failed) {
                s->unSupportItem_ = failing;
                s->playback_.checkItemNotExsitOrProtected();
            } else {
                s->playback_.playPlayableItems(items);
            }
        });
    });
    if (!worker) list_.ControlLoadingPageIsLoading(false);
}

void CSongListPlayback::checkItemNotExsitOrProtected() {
    QUILL_MAIN_THREAD("CSongListPlayback");
    list_.ControlLoadingPageIsLoading(false);
    std::string message = MusicScreenSupport::localized("Alert_Message_PrePlay_Fail_Key");
    // The failing song's title goes on a second line under the general message; without a failing
    // song the message stands alone.
    if (list_.unSupportItem_) message = Bundle::format("%@\n%@", message, list_.unSupportItem_->title());
    auto alert = std::make_shared<UIAlertView>(MusicScreenSupport::localized("Alert_Title_Info_Key"), message,
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               MusicScreenSupport::localized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// The items must not be null, since the URL and ID are read from each directly. The stored ID is
// what nowPlayingItem later uses to find the library item again.
void CSongListPlayback::playPlayableItems(const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    QUILL_MAIN_THREAD("CSongListPlayback");
    list_.ControlLoadingPageIsLoading(false);
    IMMusicPlayerController::sharedMusicPlayerController()->makeItDisplay();
    std::vector<std::shared_ptr<SongPlayItem>> playItems;
    for (const auto& item : items) {
        auto entry = std::make_shared<SongPlayItem>();
        entry->songURL = item->assetURL();
        entry->songItemID = item->persistentID();
        playItems.push_back(std::move(entry));
    }
    auto player = SongPlayController::bgPlayer();
    // A running song is paused before the queue is replaced, so play starts with the new entries.
    if (player->isPlaying()) player->pause();
    player->setSongItems(playItems);
    player->play();
}

// Looks the ID up in the library on each call. No ID or no match gives null, and if several items
// match, the last one is returned.
std::shared_ptr<const MPMediaItem> CSongListPlayback::MediaItemWithMPMusicPlayerControllerItemPersistentID(
    std::optional<uint64_t> persistentID) {
    if (!persistentID) return nullptr;
    MPMediaQuery query;
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValueForProperty(
        *persistentID, MPMediaItem::MPMediaItemPropertyPersistentID));
    const auto items = query.items();
    return items.empty() ? nullptr : items.back();
}

// Goes from the player's current entry to its library item by ID. The result is null when the
// player has no current entry or the library does not hold the song.
std::shared_ptr<const MPMediaItem> CSongListPlayback::nowPlayingItem() const {
    const auto& current = SongPlayController::bgPlayer()->currentSongItem();
    if (!current) return nullptr;
    return MediaItemWithMPMusicPlayerControllerItemPersistentID(current->songItemID);
}

// The blocks hold the screen weakly, so being registered does not keep it alive, and a
// notification that comes after its end does nothing.
void CSongListPlayback::registerPlayerNotif() {
    QUILL_MAIN_THREAD("CSongListPlayback");
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<CSongListViewController> weak = list_.self();
    center.addObserver(weak, SongPlayController::kNowPlayingItemDidChange, [weak](const Notification&) {
        if (auto s = weak.lock()) s->playback_.handle_NowPlayingItemChanged();
    });
    center.addObserver(weak, SongPlayController::kPlaybackStateDidChange, [weak](const Notification&) {
        if (auto s = weak.lock()) s->playback_.checkPlayingItem();
    });
    center.addObserver(weak, SongPlayController::kPrepareFileFailedNotification, [weak](const Notification&) {
        if (auto s = weak.lock()) s->playback_.handle_PlayLoadFailed();
    });
    center.addObserver(weak, SongPlayController::kProgressNotification, [weak](const Notification& n) {
        if (auto s = weak.lock()) s->playback_.handle_PlaybackAtTime(n.object);
    });
}

void CSongListPlayback::unregisterPlayerNotif() {
    QUILL_MAIN_THREAD("CSongListPlayback");
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {SongPlayController::kNowPlayingItemDidChange, SongPlayController::kPlaybackStateDidChange,
                             SongPlayController::kPrepareFileFailedNotification,
                             SongPlayController::kProgressNotification})
        center.removeObserver(this, name);
}

void CSongListPlayback::handle_PlayLoadFailed() {
    QUILL_MAIN_THREAD("CSongListPlayback");
    auto alert = std::make_shared<UIAlertView>(MusicScreenSupport::localized("Alert_Title_Warning_Key"),
                                               MusicScreenSupport::localized("Alert_Message_PlayFail_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               MusicScreenSupport::localized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// The library is asked once, before the loop, and only while the player is playing. If B is marked
// and the player is now at C, B is unmarked and C marked. With the player paused, or its song not
// found, no shown row stays marked. Rows off screen change state here too and get the matching
// look when their cell is next filled.
void CSongListPlayback::checkPlayingItem() {
    QUILL_MAIN_THREAD("CSongListPlayback");
    auto player = SongPlayController::bgPlayer();
    const bool playing = player->isPlaying();
    const auto now = playing ? nowPlayingItem() : nullptr;
    const auto& shown = *list_.shownList();
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto& song = shown[i];
        if (playing && isSameSong(song->mediaItem(), now)) {
            song->setIsPlaying(true);
            // Clears the former position, so the row shows an empty time until the next progress
            // notification supplies one.
            song->setPlayingTime(std::nullopt);
            list_.updateVisibleCellWithIndexPath(NSIndexPath(0, static_cast<int64_t>(i)));
        } else if (song->isPlaying()) {
            song->setIsPlaying(false);
            list_.updateVisibleCellWithIndexPath(NSIndexPath(0, static_cast<int64_t>(i)));
        }
    }
}

void CSongListPlayback::handle_PlaybackAtTime(const std::shared_ptr<void>& object) {
    QUILL_MAIN_THREAD("CSongListPlayback");
    // The player's progress notifications carry a dictionary.
    const auto info = std::static_pointer_cast<PlistValue::Dictionary>(object);
    if (!info) return;
    const auto id = info->find(SongPlayController::kPlayItemIDKey);
    const auto time = info->find(SongPlayController::kPlayItemTimeKey);
    if (id == info->end() || time == info->end()) return;
    const auto rawID = id->second.integerValue();
    const auto seconds = time->second.numberValue();
    if (!rawID || !seconds) return;
    // The cast turns a negative integer back into the unsigned ID with the same bits: -1 becomes
    // 18446744073709551615.
    const auto item = MediaItemWithMPMusicPlayerControllerItemPersistentID(static_cast<uint64_t>(*rawID));
    if (!item) return;
    const auto& shown = *list_.shownList();
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto& song = shown[i];
        // Progress does not mark a row by itself. The song must already be marked as playing, so a
        // late notification for a former song changes nothing. The first row that fits gets the
        // time.
        if (!song->isPlaying() || !isSameSong(song->mediaItem(), item)) continue;
        song->setPlayingTime(*seconds);
        list_.updateVisiableCellPlayingTimeAtItemAtIndexPath(song, NSIndexPath(0, static_cast<int64_t>(i)));
        break;
    }
}
