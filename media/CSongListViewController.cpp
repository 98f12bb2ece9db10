/*
 * Lists the songs of a media query, plays the one tapped, and exports marked ones to upload, share
 * or open in another application. reloadDataSource builds the songs on a worker and the main
 * thread puts them into songArr_; rows are drawn from shownList(), which a search can narrow. A
 * tap leads to playback_ or, in selection mode, to a mark. Toolbar items lead to startExportRun,
 * whose worker reports back to the main thread, where handOff_ holds the operation that ExportDone
 * acts on. isInSelectMode_ and allowCellAnimation_ steer the drawing, so they are set before rows
 * are refreshed.
 */
#include "media/CSongListViewController.h"

#include <algorithm>
#include <cmath>

#include "core/CFileObject.h"
#include "core/CStorageSpaceManager.h"
#include "core/Utils.h"
#include "media/CSongListCell.h"
#include "media/ExportScreenSupport.h"
#include "media/IMMusicPlayerController.h"
#include "media/MPMediaLibrary.h"
#include "media/MusicScreenSupport.h"
#include "media/SongAssetCheck.h"
#include "media/SongPlayController.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/PlistValue.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/MPMoviePlayerViewController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CListEditBar.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLeftToolbarViewController.h"
#include "shell/CToolBarControl.h"
#include "shell/CListSelectionToolbar.h"
#include "local/TARNOpenIn.h"
#include "platform/ui/UIActivityViewController.h"

using namespace platform;

namespace {
constexpr double kSongArtworkSide = 50.0;
constexpr double kToolbarHeight = 50.0;

std::string songListLocalized(const std::string& key) { return MusicScreenSupport::localized(key); }

}  // namespace

std::shared_ptr<CSongListViewController> CSongListViewController::initViewController() {
    return std::make_shared<CSongListViewController>();
}

CSongListViewController::CSongListViewController()
    : CListTableViewController(kRowHeight), CListSearch({.filterWhenBegun = false}) {
    filterSearchResults();
}

CSongListViewController::~CSongListViewController() {
    // The application observer and those of registerPlayerNotif were added with this screen as the
    // observer, so it is removed here by its own address.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Needs a shared_ptr that owns the screen, so it cannot be used in the constructor or destructor.
// The destructor passes the plain pointer for that reason.
std::shared_ptr<CSongListViewController> CSongListViewController::self() {
    return std::static_pointer_cast<CSongListViewController>(shared_from_this());
}

bool CSongListViewController::isPickerMode() const {
    return isPickerFlow(controllerMode_);
}

// ---- set-up and appearance ----

void CSongListViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CSongListViewController");
    UITableViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorStyle(1);
    std::weak_ptr<CSongListViewController> weak = self();
    installPullToRefresh();
    CCustomButtons::setBackButtonOnCurrentViewController(self());
    allowSharing_ = Utils::shouldShow();
    installSearchBar(*table, songListLocalized("SearchBar_Title_Key"), std::static_pointer_cast<UISearchBarDelegate>(self()));
    if (!songArr_) songArr_ = std::make_shared<SongList>();
    // Starting from an empty list, with the shown list refiltered to match, makes the first
    // viewWillAppear take its refresh branch.
    songArr_->clear();
    filterSearchResults();
    NotificationCenter::defaultCenter().addObserver(weak, UIApplication::kDidBecomeActiveNotification,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->appBecomeActive();
                                                    });
    playback_.registerPlayerNotif();
    // The picker form selects from the start, with its long toolbar.
    if (isPickerMode()) {
        if (allowSharing_) {
            showLongToolBarView();
            isInSelectMode_ = true;
        }
    } else if (allowSharing_) {
        navigationItem()->setRightBarButtonItem(CListEditBar::titledItem(
            songListLocalized("NavBar_Button_Select_Key"), weak, &CSongListViewController::selectDoneButtonClicked));
    }
}

void CSongListViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CSongListViewController");
    UITableViewController::viewWillAppear(animated);
    if (auto nav = navigation()) {
        if (isPickerMode()) nav->useToolbarBanner();
        nav->navigationBar()->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
        if (CAppDelegate::isRunningOnIPhoneDevice()) nav->showProgressView();
    }
    // The banner belongs to the navigation controller, not to this screen, so an existing toolbar
    // is put into it again on each appearance. Without a toolbar, selection mode is off and the
    // banner is left alone.
    if (toolBar_) {
        if (isPickerMode()) showLongToolBarView();
        else showToolBarView();
    }
    // Songs already loaded are just redrawn, without animation, as their cells may be reused from
    // other looks. An empty list starts a refresh instead.
    if (!shownList()->empty()) {
        allowCellAnimation_ = false;
        tableView()->reloadData();
    } else {
        refresh();
    }
}

void CSongListViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CSongListViewController");
    CListTableViewController::viewDidAppear(animated);
    playback_.checkPlayingItem();
    checkToolbarItemsStatus();
}

void CSongListViewController::adjustiTableFrameBaseiAd() {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (!isViewLoaded()) return;
    // The toolbar takes room only while it is attached to a superview: 50 then, 0 once it is
    // removed or was not yet made. Callers therefore add or remove the toolbar before they call
    // this.
    const double toolbar = toolBar_ && toolBar_->superviewPointer() ? kToolbarHeight : 0.0;
    MusicScreenSupport::adjustBottomLayout(*tableView(), navigation(), toolbar);
}

// ---- the list ----

void CSongListViewController::reloadDataSource() {
    QUILL_MAIN_THREAD("CSongListViewController");
    // Built on a worker from a copy of the query; the main thread installs it.
    const auto query = mediaQuery_ ? mediaQuery_->mcopy() : nullptr;
    // The number marks the newest load. If load 5 starts while load 4 is still running, the result
    // of 4 finds 5 here and is dropped, along with its stopLoading, so the indicator stays until 5
    // has finished. The counter is touched on the main thread only, so it needs no lock.
    const uint64_t generation = ++loadGeneration_;
    std::weak_ptr<CSongListViewController> weak = self();
    auto library = MPMediaLibrary::defaultMediaLibrary();
    auto worker = WorkerThread::detachNewThread("song list", [weak, query, library, generation] {
        // Refreshed on the worker before the query is read, which keeps the waiting off the main
        // thread. A missing query produces an empty list.
        library->refresh();
        auto songs = CSongMediaItem::songsPlayableFirst(
            query ? query->items() : std::vector<std::shared_ptr<const MPMediaItem>>{});
        RunLoop::main().post([weak, generation, songs = std::move(songs)]() mutable {
            auto s = weak.lock();
            if (!s || generation != s->loadGeneration_) return;
            s->installSongs(std::move(songs));
            s->stopLoading();
        });
    });
    // With no worker nothing will be posted back, so the loading state is ended here and the old
    // songs stay.
    if (!worker) stopLoading();
}

// Replaces the contents of the list and keeps the list object. Refiltering has to follow at once,
// since the rows come from the shown list and not from songArr_.
void CSongListViewController::installSongs(SongList songs) {
    *songArr_ = std::move(songs);
    // A search under way filters the new list.
    filterSearchResults();
}

// Selection starts afresh with each loaded list, and the toolbar is updated after the marks are
// gone so that it counts none. New song objects do not know what is playing; checkPlayingItem sets
// that from the player.
void CSongListViewController::listLoaded() {
    QUILL_MAIN_THREAD("CSongListViewController");
    for (const auto& song : *songArr_) {
        song->setIsClicked(false);
        song->setIsSelected(false);
    }
    checkToolbarItemsStatus();
    playback_.checkPlayingItem();
    allowCellAnimation_ = false;
}

// ---- rows ----

int64_t CSongListViewController::tableViewNumberOfRowsInSection(UITableView& table, int64_t) {
    QUILL_MAIN_THREAD("CSongListViewController");
    return rowsOrNotice(table, static_cast<int64_t>(shownList()->size()));
}

std::shared_ptr<UITableViewCell> CSongListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CSongListViewController");
    const bool songs = !shownList()->empty();
    // Notice cells and song cells have separate reuse identifiers, so a dequeued cell comes from
    // the kind asked for. A cell of another class fails the cast and is replaced by a fresh one.
    auto cell = std::dynamic_pointer_cast<CSongListCell>(
        table.dequeueReusableCellWithIdentifier(songs ? kSongReuseIdentifier : kEmptyReuseIdentifier));
    if (!cell) {
        cell = CSongListCell::loadFromInterfaceFile();
        // The table has to be given a cell, so a plain one stands in when the interface file
        // yields none.
        if (!cell) return std::make_shared<UITableViewCell>();
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    if (!songs) {
        cell->withNoDataMode();
        cell->noDataLabel()->setText(songListLocalized("iTunesMusic_Cell_NoMusic_Key"));
        return cell;
    }
    // The index must be set first, because updateSongListCell finds the song through it.
    cell->setIndex(ip.row());
    updateSongListCell(*cell);
    return cell;
}

// Returns the artwork if it is there, or null, in which case the cell shows the music picture. The
// ready callback redraws the cell later. It holds the screen, cell and item weakly, so waiting for
// a picture keeps none of them alive.
std::shared_ptr<UIImage> CSongListViewController::imageForMPMediaItem(const std::shared_ptr<const MPMediaItem>& item,
                                                                      const CSongListCell& cell) {
    if (!item || !item->artwork()) return nullptr;
    std::weak_ptr<CSongListViewController> weak = self();
    std::weak_ptr<const UIView> weakCell = cell.shared_from_this();
    std::weak_ptr<const MPMediaItem> weakItem = item;
    auto ready = [weak, weakCell, weakItem] {
        auto controller = weak.lock();
        auto cell = std::const_pointer_cast<CSongListCell>(
            std::dynamic_pointer_cast<const CSongListCell>(weakCell.lock()));
        auto item = weakItem.lock();
        if (!controller || !cell || !item) return;
        const auto& shown = *controller->shownList();
        // By the time this runs, the cell may have been reused for another row or the list
        // replaced. If row 3 asked for the picture and the cell now serves row 9, the items differ
        // and the cell is left alone.
        const auto row = cell->index();
        if (row < 0 || static_cast<size_t>(row) >= shown.size()) return;
        if (shown[static_cast<size_t>(row)]->mediaItem() != item) return;
        controller->updateSongListCell(*cell);
    };
    return item->artwork()->keptImageWithSize(Size{kSongArtworkSide, kSongArtworkSide}, ready).value_or(nullptr);
}

void CSongListViewController::updateSongListCell(CSongListCell& cell) {
    QUILL_MAIN_THREAD("CSongListViewController");
    const auto& shown = *shownList();
    // Leaves the cell untouched when its index has no song. This covers an empty list, whose
    // notice cell also passes through updateVisibleCellWithoutReload, and a list that has become
    // shorter than the index.
    if (cell.index() < 0 || static_cast<size_t>(cell.index()) >= shown.size()) return;
    const auto& song = shown[static_cast<size_t>(cell.index())];
    const auto& item = song->mediaItem();
    // Artwork is not even requested in selection mode, because the select look does not show it.
    cell.showSong(*song, isInSelectMode_, allowCellAnimation_, isInSelectMode_ ? nullptr : imageForMPMediaItem(item, cell));
    auto button = isInSelectMode_ ? cell.cellClickBtn() : nullptr;
    if (!button) return;
    // A reused cell may still have the target from an earlier song. Removing it first leaves one
    // target for a song with a file and none for a song without.
    button->removeTarget(this, UIControlEventTouchUpInside);
    if (item && item->assetURL())
        button->addTarget(self(), &CSongListViewController::selectedAsset, UIControlEventTouchUpInside);
}

// The hidden-panel test is needed because a notice cell has no index of its own and keeps the
// default 0, so it would pass for row 0. A row that is off screen gives null.
std::shared_ptr<CSongListCell> CSongListViewController::visibleCellAtRow(int64_t row) {
    for (const auto& visible : tableView()->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<CSongListCell>(visible);
        if (cell && !cell->songDataView()->isHidden() && cell->index() == row) return cell;
    }
    return nullptr;
}

void CSongListViewController::updateVisibleCellWithIndexPath(const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CSongListViewController");
    auto cell = visibleCellAtRow(ip.row());
    if (!cell) return;
    // Animation is allowed just for this one redraw and switched off again, so that cells filled
    // during scrolling or a reload take their positions directly.
    allowCellAnimation_ = true;
    updateSongListCell(*cell);
    allowCellAnimation_ = false;
}

// Moves the visible rows to the look that isInSelectMode_ now asks for, with animation. Rows off
// screen take the new look when they are next filled.
void CSongListViewController::updateVisibleCellWithoutReload() {
    QUILL_MAIN_THREAD("CSongListViewController");
    allowCellAnimation_ = true;
    for (const auto& visible : tableView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<CSongListCell>(visible)) updateSongListCell(*cell);
    allowCellAnimation_ = false;
}

// Writes just the time label, so frequent progress does not redraw the whole row or ask for
// artwork. In selection mode that label holds fixed text, hence the early return.
void CSongListViewController::updateVisiableCellPlayingTimeAtItemAtIndexPath(const std::shared_ptr<CSongMediaItem>& song,
                                                                             const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (isInSelectMode_) return;
    auto cell = visibleCellAtRow(ip.row());
    if (!cell) return;
    cell->songTimeLabel()->setText(song->playingTime() ? song->mediaPlayingTimeNumString() : std::string());
}

// ---- searching ----

void CSongListViewController::searchResultsChanged() {
    allowCellAnimation_ = false;
    tableView()->reloadData();
}

// ---- playing ----

void CSongListViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (isInSelectMode_) return toggleMarkAtRow(ip.row());
    const auto shown = shownList();
    if (shown->empty() || ip.row() < 0 || static_cast<size_t>(ip.row()) >= shown->size()) return;
    // Selection is off while the rows are changed and comes back on the last line. A return added
    // in between would have to restore it, or the table would stay dead to taps.
    table.setAllowsSelection(false);
    const size_t tapped = static_cast<size_t>(ip.row());
    for (size_t i = 0; i < shown->size(); ++i) {
        if (i == tapped) continue;
        const auto& song = (*shown)[i];
        if (!song->isPlaying() && !song->isSelected()) continue;
        song->setIsPlaying(false);
        song->setIsSelected(false);
        updateVisibleCellWithIndexPath(NSIndexPath(0, static_cast<int64_t>(i)));
    }
    const auto song = (*shown)[tapped];
    const auto& item = song->mediaItem();
    auto player = SongPlayController::bgPlayer();
    if (item && item->isVideo()) {
        song->setIsSelected(true);
        playVedioWithMediaItem(item);
    } else if (player->isPlaying() && song->isPlaying()) {
        song->setIsSelected(false);
        player->pause();
    } else {
        song->setIsPlaying(true);
        song->setIsSelected(true);
        // The list passed on holds the tapped song alone, so the player's queue has one entry and
        // does not run on into the next row.
        playback_.PlayMusicWithMediaItems({item});
    }
    table.setAllowsSelection(true);
}

void CSongListViewController::goHome() { ExportScreenSupport::presentProgressScreen(); }

void CSongListViewController::mailComposeControllerDidFinishWithResultError(MFMailComposeViewController&, int64_t,
                                                                           int64_t) {
    QUILL_MAIN_THREAD("CSongListViewController");
    ExportScreenSupport::dismissFrameworkSheet();
}

void CSongListViewController::playVedioWithMediaItem(const std::shared_ptr<const MPMediaItem>& item) {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (!item) return;
    auto movie = MPMoviePlayerViewController::initWithContentURL(item->assetURL());
    presentViewController(movie, true);
}

// ---- the loading indicator ----

void CSongListViewController::ControlLoadingPageIsLoading(bool loading) {
    QUILL_MAIN_THREAD("CSongListViewController");
    ExportScreenSupport::showLoadingPage(*this, loadingHUB_, loading);
}

// ---- selection ----

void CSongListViewController::toggleMarkAtRow(int64_t row) {
    const auto shown = shownList();
    if (shown->empty() || row < 0 || static_cast<size_t>(row) >= shown->size()) return;
    const auto& song = (*shown)[static_cast<size_t>(row)];
    if (song->isClicked()) {
        song->setIsClicked(false);
    } else {
        song->setIsClicked(true);
        song->setIsSelected(false);
    }
    updateVisibleCellWithIndexPath(NSIndexPath(0, row));
    checkToolbarItemsStatus();
}

void CSongListViewController::selectedAsset(UIControl& sender) {
    QUILL_MAIN_THREAD("CSongListViewController");
    // The row is looked up from the button's place at the time of the tap, so the button need not
    // store an index that would be out of date after reuse. A button in no row is ignored.
    if (const auto ip = rowHolding(sender)) toggleMarkAtRow(ip->row());
}

void CSongListViewController::setMarksOf(const SongList& songs, bool marked) {
    for (const auto& song : songs) song->setIsClicked(marked);
}

void CSongListViewController::selectAllBarBtnItemClicked() {
    QUILL_MAIN_THREAD("CSongListViewController");
    const auto& shown = *shownList();
    // One mark is enough to turn the command into clearing. With 2 of 5 rows marked the first tap
    // clears both, and the next tap marks the 5. During a search this concerns the shown songs
    // only.
    const bool anyMarked = std::any_of(shown.begin(), shown.end(), [](const auto& s) { return s->isClicked(); });
    setMarksOf(shown, !anyMarked);
    checkToolbarItemsStatus();
    allowCellAnimation_ = false;
    tableView()->reloadData();
}

// The picker's toolbar is built once and then reused. The banner is cleared before it is added, so
// repeated appearances do not stack toolbars. If there is no navigation controller or banner yet,
// the toolbar is still kept, and viewWillAppear attaches it later.
void CSongListViewController::showLongToolBarView() {
    QUILL_MAIN_THREAD("CSongListViewController");
    auto nav = navigation();
    if (nav) nav->clearToolbarBannerSubItem();
    if (!toolBar_) {
        // On iPhone the width follows the screen, rounded down to whole points, so 360.5 would
        // become 360. Elsewhere it is fixed at 320.
        const double width =
            CAppDelegate::isRunningOnIPhoneDevice() ? std::floor(Device::currentDevice().screenWidth()) : 320.0;
        toolBar_ = CListSelectionToolbar::pickerToolbar(width, kToolbarHeight,
                                                        std::static_pointer_cast<CToolBarItemDelegate>(self()));
    }
    if (nav && nav->toolbarBannerView()) nav->toolbarBannerView()->addSubview(toolBar_);
    checkToolbarItemsStatus();
}

// Dropping the toolbar as well as detaching it matters: viewWillAppear takes an existing toolbar
// as the sign that one should be shown.
void CSongListViewController::removeTooBarView() {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (toolBar_) toolBar_->removeFromSuperview();
    toolBar_.reset();
}

// To be called after each change to marks or to the shown list, as the toolbar does not watch
// them. It counts the marks among the shown songs. Outside the picker the same count picks the
// title of the select-all button, which switches as soon as one song is marked.
void CSongListViewController::checkToolbarItemsStatus() {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (!toolBar_) return;
    const auto& shown = *shownList();
    const auto marked = std::count_if(shown.begin(), shown.end(), [](const auto& s) { return s->isClicked(); });
    CListSelectionToolbar::followMarks(*toolBar_, marked);
    if (!isPickerMode() && isInSelectMode_ && selectAllBarBtnItem_)
        selectAllBarBtnItem_->setTitle(
            songListLocalized(CListEditBar::selectAllTitleKey(marked > 0)));
}

void CSongListViewController::didItemClicked(CToolBarItem& item) {
    QUILL_MAIN_THREAD("CSongListViewController");
    switch (item.itemTag()) {
        case kTagUpload: return uploadItemClicked();
        case kTagSelectAll: return selectAllBarBtnItemClicked();
        case kTagOpenIn: {
            auto items = markedItems();
            if (items.empty()) return registerInfoAlert("Alert_Title_Info_Key", "Alert_Message_Please_Select_File_First_Key");
            // Open in works with a single file: two or more marked songs start nothing. Free space
            // is checked because the export writes a copy first.
            if (items.size() == 1 && CStorageSpaceManager::checkFreeSpace()) startExportRun(kOperationOpenIn, std::move(items));
            return;
        }
        case kTagShare: {
            auto items = markedItems();
            if (items.empty()) return registerInfoAlert("Alert_Title_Info_Key", "Alert_Message_Email_info");
            if (CStorageSpaceManager::checkFreeSpace()) startExportRun(kOperationShare, std::move(items));
            return;
        }
        default: return;
    }
}

std::vector<std::shared_ptr<const MPMediaItem>> CSongListViewController::markedItems() const {
    // Every marked song of the whole list, in its order: a search may hide
    // some of them.
    std::vector<std::shared_ptr<const MPMediaItem>> items;
    for (const auto& song : *songArr_)
        if (song->isClicked()) items.push_back(song->mediaItem());
    return items;
}

// With no delegate, an answer to this alert has no effect beyond closing it.
void CSongListViewController::registerInfoAlert(const char* titleKey, const char* messageKey) {
    auto alert = std::make_shared<UIAlertView>(songListLocalized(titleKey), songListLocalized(messageKey),
                                               std::weak_ptr<UIAlertViewDelegate>(), std::nullopt,
                                               std::vector<std::string>{songListLocalized("Alert_Button_OK_Key")});
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CSongListViewController::uploadItemClicked() {
    QUILL_MAIN_THREAD("CSongListViewController");
    auto items = markedItems();
    if (items.empty()) return registerInfoAlert("Alert_Title_Info_Key", "Alert_Message_UnselectUpload_Key");
    startExportRun(kOperationUpload, std::move(items));
}

// Starts the shared path of upload, open in and share. The operation is recorded before the worker
// starts, since the callbacks on the main thread read it from handOff_ to know what to do with the
// files.
void CSongListViewController::startExportRun(uint64_t operation, std::vector<std::shared_ptr<const MPMediaItem>> items) {
    handOff_.begin(operation);
    ControlLoadingPageIsLoading(true);
    // The run's worker holds the screen weakly only: the screen ends on the
    // main thread, whatever the run.
    std::weak_ptr<CSongListViewController> weak = self();
    // The receiver pointer is made here, on the main thread, so the worker does not have to lock
    // the screen to convert it and become its last owner by accident.
    std::weak_ptr<ExportCommunicationDelegate> receiver = std::static_pointer_cast<ExportCommunicationDelegate>(self());
    auto worker = WorkerThread::detachNewThread("song export", [weak, receiver, items = std::move(items)] {
        ExportSelectedMusic(weak, receiver, items);
    });
    // No callback will come without a worker, so the run is closed here the same way as a refused
    // one: indicator off, alert, awake hold released.
    if (!worker) checkItemHasUnsupportItem();
}

// Runs on the worker and is handed what it needs, with no use of the screen's members. A refusal
// is posted to the main thread, where unSupportItem_ may be set; otherwise the items go on to the
// export, which answers through the receiver.
void CSongListViewController::ExportSelectedMusic(const std::weak_ptr<CSongListViewController>& screen,
                                                  const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                                  const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    // A song without a file goes on (it comes back as a failed export); one
    // that the platform cannot export stops the run before any export.
    if (auto refused = SongAssetCheck::firstUnexportable(items)) {
        RunLoop::main().post([screen, refused] {
            if (auto s = screen.lock()) {
                s->unSupportItem_ = refused;
                s->checkItemHasUnsupportItem();
            }
        });
        return;
    }
    exportExportableItems(receiver, items);
}

// Ends a run that will not export. The alert is for export operations only, and names the refused
// song on a second line when it has a title. The item is reset last, after the message has used
// it, so that the next run starts without it.
void CSongListViewController::checkItemHasUnsupportItem() {
    QUILL_MAIN_THREAD("CSongListViewController");
    ControlLoadingPageIsLoading(false);
    if (handOff_.operation() != kOperationNone && handOff_.operation() != kOperationPlay) {
        std::string message = songListLocalized("Alert_Message_HasUnexportable_Key");
        if (unSupportItem_ && !unSupportItem_->title().empty())
            message = Bundle::format("%@\n%@", message, unSupportItem_->title());
        auto alert = std::make_shared<UIAlertView>(songListLocalized("Alert_Title_Warning_Key"), message,
                                                   std::weak_ptr<UIAlertViewDelegate>(), std::nullopt,
                                                   std::vector<std::string>{songListLocalized("Alert_Button_OK_Key")});
        CAlertViewManager::sharedInstance()->registration(alert);
    }
    handOff_.releaseAwakeHold();
    unSupportItem_.reset();
}

// Wraps the songs in the order given and passes them on in one call; the receiver is the screen's
// delegate side.
void CSongListViewController::exportExportableItems(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                                    const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    std::vector<ExportObject> objects;
    for (const auto& item : items) objects.push_back(ExportObject::withSong(item));
    CExportHandOff::exportObjects(receiver, objects);
}

void CSongListViewController::ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) {
    QUILL_MAIN_THREAD("CSongListViewController");
    ControlLoadingPageIsLoading(false);
    // Marks are cleared in the whole list, not just the shown part, because markedItems also
    // exports songs that a search hides. Otherwise those would go out again with the next run. The
    // reload and the toolbar recount follow, so both see the cleared marks.
    setMarksOf(*songArr_, false);
    allowCellAnimation_ = false;
    tableView()->reloadData();
    checkToolbarItemsStatus();
    // The tag given here comes back in alertViewClickedButtonAtIndex, which sends the answer to a
    // failure alert on to handOff_.
    handOff_.deliver(tasks, "Alert_LoadiMusic_Error_Key", kTagExportFailed, self());
}

void CSongListViewController::ExportCommunicationExportFailedWithAsset(const ExportObject&) {
    QUILL_MAIN_THREAD("CSongListViewController");
    ControlLoadingPageIsLoading(false);
    handOff_.releaseAwakeHold();
}

void CSongListViewController::ExportDone() {
    QUILL_MAIN_THREAD("CSongListViewController");
    // Chooses the step that follows a finished export from the operation recorded by
    // startExportRun. Any operation outside these three needs nothing further here.
    switch (handOff_.operation()) {
        case kOperationUpload: return uploadStart();
        case kOperationOpenIn: return openInStart();
        case kOperationShare: return emailStart();
        default: return;
    }
}

void CSongListViewController::uploadStart() {
    QUILL_MAIN_THREAD("CSongListViewController");
    handOff_.upload(isPickerMode(), false, kTagQueuedForUpload, std::static_pointer_cast<UIAlertViewDelegate>(self()));
}

// Tells this screen's alerts apart by tag. The answer to a failed export depends on the button,
// whereas the queued-for-upload notice closes the picker whichever button was pressed.
void CSongListViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    QUILL_MAIN_THREAD("CSongListViewController");
    if (alert.tag() == kTagExportFailed) return handOff_.failureAlertAnswered(index, self());
    if (alert.tag() == kTagQueuedForUpload) closePicker();
}

void CSongListViewController::closePicker() {
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    if (!framework) return;
    // The iPhone dismisses the navigation controller the picker lives in. Other devices go through
    // the framework's detail view, which is not kept.
    if (CAppDelegate::isRunningOnIPhoneDevice())
        framework->rootViewDissmisPresentedViewController(navigationController());
    else
        framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
}

// ---- selection mode outside the picker ----

void CSongListViewController::selectDoneButtonClicked() {
    QUILL_MAIN_THREAD("CSongListViewController");
    auto item = navigationItem();
    std::weak_ptr<CSongListViewController> weak = self();
    if (isInSelectMode_) {
        // The toolbar is removed before the table is adjusted, so the height counted for it is 0
        // and the table gets the room back.
        removeTooBarView();
        if (auto nav = navigation()) nav->unUseToolbarBanner();
        adjustiTableFrameBaseiAd();
        CListEditBar::leave(*item);
        selectAllBarBtnItem_.reset();
        item->setRightBarButtonItem(CListEditBar::titledItem(songListLocalized("NavBar_Button_Select_Key"), weak,
                                                             &CSongListViewController::selectDoneButtonClicked));
        isInSelectMode_ = false;
        setMarksOf(*shownList(), false);
    } else {
        // Playing stops on entry, because the select look has no playing row and its taps mark
        // songs instead of controlling the player.
        SongPlayController::bgPlayer()->pause();
        selectAllBarBtnItem_ = CListEditBar::enter(*item, songListLocalized(CListEditBar::selectAllTitleKey(false)), weak,
                                                   &CSongListViewController::selectAllBarBtnItemClicked,
                                                   &CSongListViewController::selectDoneButtonClicked);
        showToolBarView();
        adjustiTableFrameBaseiAd();
        // The flag has to be set before checkToolbarItemsStatus, which updates the select-all
        // title only in selection mode. The toolbar is already attached by now, so the table
        // adjustment above counted its 50 points.
        isInSelectMode_ = true;
        checkToolbarItemsStatus();
    }
    updateVisibleCellWithoutReload();
}

// The ordinary list's counterpart to showLongToolBarView. It turns the banner on before asking for
// its view, clears what was in it, and reuses a toolbar that already exists.
void CSongListViewController::showToolBarView() {
    QUILL_MAIN_THREAD("CSongListViewController");
    auto nav = navigation();
    if (nav) {
        nav->useToolbarBanner();
        nav->clearToolbarBannerSubItem();
    }
    if (!toolBar_) {
        const double width = CAppDelegate::isRunningOnIPhoneDevice() ? Device::currentDevice().screenWidth()
                                                                     : view()->frame().width();
        // The tags are the ones didItemClicked switches on, so an item added here needs a case
        // there.
        toolBar_ = CToolBarControl::toolbarWithItems(
            Rect(0, 0, width, kToolbarHeight), 1,
            {{kTagShare, {"Toolbar_Button_Share_Key"}, "share_c", "share", "share_d"},
             {kTagUpload, {"Toolbar_Button_Upload_Key"}, "upload_c", "upload", "upload_d"},
             {kTagOpenIn, {"Toolbar_Button_OpenIn_Key"}, "open_in_c", "open_in", "open_in_d"}},
            std::static_pointer_cast<CToolBarItemDelegate>(self()));
    }
    if (nav && nav->toolbarBannerView()) nav->toolbarBannerView()->addSubview(toolBar_);
}

// ---- open in and share ----

void CSongListViewController::openInStart() {
    QUILL_MAIN_THREAD("CSongListViewController");
    isBeginSendToApps_ = false;
    if (!handOff_.files().empty()) {
        const auto path = handOff_.files().back()->stringFilePathWithName().value_or("");
        if (!interfanceOpenFileBySelApp_) interfanceOpenFileBySelApp_ = std::make_shared<TARNOpenIn>();
        interfanceOpenFileBySelApp_->SetmyParentViewControllerDelegate(
            navigationController(), std::static_pointer_cast<UIDocumentInteractionControllerDelegate>(self()));
        // The menu is placed relative to the toolbar's banner, which is possible only while the
        // toolbar is attached.
        if (toolBar_ && toolBar_->superviewPointer()) interfanceOpenFileBySelApp_->setViewRect(toolBar_->superviewPointer()->frame());
        // A false result means that no menu could be offered for this file, and the user is told
        // so.
        if (interfanceOpenFileBySelApp_->SelectAppToOpenFile(path)) {
            TARNOpenIn::setCurrentOpenIn(interfanceOpenFileBySelApp_);
        } else {
            auto alert = std::make_shared<UIAlertView>(songListLocalized("Alert_Title_Info_Key"),
                                                       songListLocalized("Alert_Message_NoSupportOpenIn_Key"),
                                                       std::weak_ptr<UIAlertViewDelegate>(),
                                                       songListLocalized("Alert_Button_OK_Key"));
            CAlertViewManager::sharedInstance()->registration(alert);
        }
    }
    checkToolbarItemsStatus();
}

void CSongListViewController::documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController& controller) {
    QUILL_MAIN_THREAD("CSongListViewController");
    // No application took the file: its copy goes.
    if (!isBeginSendToApps_) IMAssetExportCommunication::deleteFileInExportedPool(controller.URL());
}

void CSongListViewController::documentInteractionControllerWillBeginSendingToApplication(UIDocumentInteractionController&,
                                                                                         const std::string&) {
    QUILL_MAIN_THREAD("CSongListViewController");
    // From here the copy belongs to a transfer under way, so a dismissal of the menu leaves the
    // file in place.
    isBeginSendToApps_ = true;
}

void CSongListViewController::documentInteractionControllerDidEndSendingToApplication(UIDocumentInteractionController&,
                                                                                      const std::string&) {
    QUILL_MAIN_THREAD("CSongListViewController");
    isBeginSendToApps_ = false;
    // The helper is dropped once the transfer ends; openInStart makes a new one when it finds
    // none.
    interfanceOpenFileBySelApp_.reset();
}

void CSongListViewController::emailStart() { displayComposerSheet(); }

void CSongListViewController::displayComposerSheet() {
    QUILL_MAIN_THREAD("CSongListViewController");
    ExportScreenSupport::presentShareSheet(*this, handOff_.files(), navigation());
}
