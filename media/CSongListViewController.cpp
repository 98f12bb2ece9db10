#include "media/CSongListViewController.h"

#include <algorithm>
#include <future>

#include "core/Utils.h"
#include "media/CSongListCell.h"
#include "media/IMMusicPlayerController.h"
#include "media/MPMediaLibrary.h"
#include "media/MusicScreenSupport.h"
#include "media/SongPlayController.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/services/Bundle.h"
#include "platform/services/Collation.h"
#include "platform/services/PlistValue.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/MPMoviePlayerViewController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIRefreshControl.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLeftToolbarViewController.h"
#include "shell/CToolBarControl.h"

using namespace platform;

namespace {
constexpr double kSongArtworkSide = 50.0;
constexpr double kToolbarHeight = 50.0;

std::string songListLocalized(const std::string& key) { return MusicScreenSupport::localized(key); }

bool sameItem(const std::shared_ptr<const MPMediaItem>& a, const std::shared_ptr<const MPMediaItem>& b) {
    return a && b && a->persistentID() == b->persistentID();
}
}  // namespace

std::shared_ptr<CSongListViewController> CSongListViewController::initViewController() {
    return std::make_shared<CSongListViewController>();
}

CSongListViewController::CSongListViewController() : UITableViewController(UITableViewStyle::Plain) {}

CSongListViewController::~CSongListViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<CSongListViewController> CSongListViewController::self() {
    return std::static_pointer_cast<CSongListViewController>(shared_from_this());
}

std::shared_ptr<CNavigationController> CSongListViewController::navigation() const {
    return std::dynamic_pointer_cast<CNavigationController>(navigationController());
}

bool CSongListViewController::isPickerMode() const {
    return controllerMode_ == kModeUploadTo || controllerMode_ == kModeDownloadFrom ||
           controllerMode_ == kModeUploadFrom;
}

// ---- set-up and appearance ----

void CSongListViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorStyle(1);
    std::weak_ptr<CSongListViewController> weak = self();
    auto refreshControl = std::make_shared<UIRefreshControl>();
    refreshControl->setFrame(Rect(0, 0, 20, 20));
    refreshControl->addAction([weak](UIControl&) {
        if (auto s = weak.lock()) s->refresh();
    }, UIControlEventValueChanged, this);
    table->setRefreshControl(refreshControl);
    CCustomButtons::setBackButtonOnCurrentViewController(self());
    allowSharing_ = Utils::shouldShow();
    searchBar_ = std::make_shared<UISearchBar>(Rect());
    searchBar_->setBackgroundImage(UIImage::imageNamed("search_bar_bg"));
    searchBar_->setPlaceholder(songListLocalized("SearchBar_Title_Key"));
    searchBar_->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
    searchBar_->sizeToFit();
    table->setTableHeaderView(searchBar_);
    if (!songArr_) songArr_ = std::make_shared<SongList>();
    songArr_->clear();
    resultArray_ = songArr_;
    NotificationCenter::defaultCenter().addObserver(weak, UIApplication::kDidBecomeActiveNotification,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->appBecomeActive();
                                                    });
    registerPlayerNotif();
}

void CSongListViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    if (auto nav = navigation()) {
        if (isPickerMode()) nav->useToolbarBanner();
        nav->navigationBar()->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
        if (CAppDelegate::isRunningOnIPhoneDevice()) nav->showProgressView();
    }
    if (!shownList()->empty()) {
        allowCellAnimation_ = false;
        tableView()->reloadData();
    } else {
        refresh();
    }
}

void CSongListViewController::viewDidAppear(bool animated) {
    UITableViewController::viewDidAppear(animated);
    adjustiTableFrameBaseiAd();
    checkPlayingItem();
    checkToolbarItemsStatus();
}

void CSongListViewController::viewDidLayoutSubviews() {
    UITableViewController::viewDidLayoutSubviews();
    adjustiTableFrameBaseiAd();
}

void CSongListViewController::adjustiTableFrameBaseiAd() {
    if (!isViewLoaded()) return;
    const double toolbar = toolBar_ && toolBar_->superviewPointer() ? kToolbarHeight : 0.0;
    MusicScreenSupport::adjustBottomLayout(*tableView(), navigation(), toolbar);
}

// ---- the list ----

void CSongListViewController::refresh() {
    isLoadingData_ = true;
    startLoading();
}

void CSongListViewController::startLoading() {
    if (auto control = tableView()->refreshControl()) control->beginRefreshing();
    reloadDataSource();
}

CSongListViewController::SongList CSongListViewController::buildSongs(
    const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    SongList songs;
    songs.reserve(items.size());
    for (const auto& item : items) {
        auto song = CSongMediaItem::init();
        song->setMediaItem(item);
        song->setIsPlayable(item->assetURL().has_value());
        songs.push_back(std::move(song));
    }
    std::stable_sort(songs.begin(), songs.end(),
                     [](const auto& a, const auto& b) { return a->isPlayable() && !b->isPlayable(); });
    return songs;
}

void CSongListViewController::reloadDataSource() {
    // Built on a worker from a copy of the query; the main thread installs it.
    const auto query = mediaQuery_ ? mediaQuery_->mcopy() : nullptr;
    const uint64_t generation = ++loadGeneration_;
    std::weak_ptr<CSongListViewController> weak = self();
    auto library = MPMediaLibrary::defaultMediaLibrary();
    auto worker = WorkerThread::detachNewThread("song list", [weak, query, library, generation] {
        library->refresh();
        auto songs = buildSongs(query ? query->items() : std::vector<std::shared_ptr<const MPMediaItem>>{});
        RunLoop::main().post([weak, generation, songs = std::move(songs)]() mutable {
            auto s = weak.lock();
            if (!s || generation != s->loadGeneration_) return;
            s->installSongs(std::move(songs));
            s->stopLoading();
        });
    });
    if (!worker) stopLoading();
}

void CSongListViewController::installSongs(SongList songs) {
    *songArr_ = std::move(songs);
    // A search under way filters the new list.
    if (isSearching_ && !currentSearchString_.empty()) searchWithText(currentSearchString_);
    else resultArray_ = songArr_;
}

void CSongListViewController::stopLoading() {
    for (const auto& song : *songArr_) {
        song->setIsClicked(false);
        song->setIsSelected(false);
    }
    checkToolbarItemsStatus();
    checkPlayingItem();
    isLoadingData_ = false;
    allowCellAnimation_ = false;
    tableView()->reloadData();
    if (auto control = tableView()->refreshControl()) control->endRefreshing();
}

// ---- rows ----

int64_t CSongListViewController::tableViewNumberOfRowsInSection(UITableView& table, int64_t) {
    const auto& shown = shownList();
    if (!shown->empty()) {
        table.setAllowsSelection(true);
        return static_cast<int64_t>(shown->size());
    }
    table.setAllowsSelection(false);
    return isLoadingData_ ? 0 : 1;
}

std::shared_ptr<UITableViewCell> CSongListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         const NSIndexPath& ip) {
    const bool songs = !shownList()->empty();
    auto cell = std::dynamic_pointer_cast<CSongListCell>(
        table.dequeueReusableCellWithIdentifier(songs ? kSongReuseIdentifier : kEmptyReuseIdentifier));
    if (!cell) {
        cell = CSongListCell::loadFromInterfaceFile();
        if (!cell) return std::make_shared<UITableViewCell>();
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    if (!songs) {
        cell->withNoDataMode();
        cell->noDataLabel()->setText(songListLocalized("iTunesMusic_Cell_NoMusic_Key"));
        return cell;
    }
    cell->setIndex(ip.row());
    updateSongListCell(*cell);
    return cell;
}

std::shared_ptr<UIImage> CSongListViewController::imageForMPMediaItem(const std::shared_ptr<const MPMediaItem>& item) {
    if (!item || !item->artwork()) return nullptr;
    return item->artwork()->imageWithSize(Size{kSongArtworkSide, kSongArtworkSide});
}

void CSongListViewController::updateSongListCell(CSongListCell& cell) {
    const auto& shown = *shownList();
    if (cell.index() < 0 || static_cast<size_t>(cell.index()) >= shown.size()) return;
    const auto& song = shown[static_cast<size_t>(cell.index())];
    const auto& item = song->mediaItem();
    const bool hasURL = item && item->assetURL();
    auto icon = [&] {
        auto artwork = imageForMPMediaItem(item);
        cell.songIconImgView()->setImage(artwork ? artwork : UIImage::imageNamed("music"));
    };
    if (isInSelectMode_) {
        cell.withSelectMode(allowCellAnimation_);
        cell.songTimeLabel()->setText("Time:");
        cell.cellClickIconImgView()->setHidden(!hasURL);
        if (hasURL) cell.cellClickIconImgView()->setImage(UIImage::imageNamed(song->isClicked() ? "cell_selected" : "cell_select"));
        cell.setUserInteractionEnabled(hasURL);
    } else if (song->isPlaying()) {
        cell.withPlayingMode(allowCellAnimation_);
        icon();
        cell.songIconPlayIndicatorImgView()->setImage(UIImage::imageNamed("music_list_cell_pause"));
        cell.songTimeLabel()->setText(song->playingTime() ? song->mediaPlayingTimeNumString() : std::string());
    } else {
        cell.withNormalMode(allowCellAnimation_);
        icon();
        cell.songIconPlayIndicatorImgView()->setImage(
            UIImage::imageNamed(hasURL ? "music_list_cell_play" : "iCloudDrive_8"));
        cell.setUserInteractionEnabled(true);
        cell.songTimeLabel()->setText("Time:");
    }
    cell.songTitleLabel()->setText(song->mediaName());
    cell.songDetailLabel()->setText(song->mediaDetailStr().value_or(""));
    cell.songTotalTimeLabel()->setText(song->mediaDurationNumString());
}

std::shared_ptr<CSongListCell> CSongListViewController::visibleCellAtRow(int64_t row) {
    for (const auto& visible : tableView()->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<CSongListCell>(visible);
        if (cell && !cell->songDataView()->isHidden() && cell->index() == row) return cell;
    }
    return nullptr;
}

void CSongListViewController::updateVisibleCellWithIndexPath(const NSIndexPath& ip) {
    auto cell = visibleCellAtRow(ip.row());
    if (!cell) return;
    allowCellAnimation_ = true;
    updateSongListCell(*cell);
    allowCellAnimation_ = false;
}

void CSongListViewController::updateVisibleCellWithoutReload() {
    allowCellAnimation_ = true;
    for (const auto& visible : tableView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<CSongListCell>(visible)) updateSongListCell(*cell);
    allowCellAnimation_ = false;
}

void CSongListViewController::updateVisiableCellPlayingTimeAtItemAtIndexPath(const std::shared_ptr<CSongMediaItem>& song,
                                                                             const NSIndexPath& ip) {
    if (isInSelectMode_) return;
    auto cell = visibleCellAtRow(ip.row());
    if (!cell) return;
    cell->songTimeLabel()->setText(song->playingTime() ? song->mediaPlayingTimeNumString() : std::string());
}

// ---- searching ----

void CSongListViewController::searchBarTextDidBeginEditing(UISearchBar& bar) {
    isSearching_ = true;
    bar.setShowsCancelButton(true, true);
}

void CSongListViewController::searchWithText(const std::string& text) {
    if (text.empty()) {
        resultArray_ = songArr_;
        return;
    }
    auto result = std::make_shared<SongList>();
    for (const auto& song : *songArr_)
        if (Collation::containsInsensitive(song->mediaName(), text)) result->push_back(song);
    resultArray_ = std::move(result);
}

void CSongListViewController::searchBarTextDidChange(UISearchBar&, const std::string& text) {
    currentSearchString_ = text;
    searchWithText(text);
    allowCellAnimation_ = false;
    tableView()->reloadData();
}

void CSongListViewController::searchBarSearchButtonClicked(UISearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    bar.resignFirstResponder();
}

void CSongListViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    isSearching_ = false;
    bar.setText("");
    currentSearchString_.clear();
    resultArray_ = songArr_;
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
    allowCellAnimation_ = false;
    tableView()->reloadData();
}

// ---- playing ----

void CSongListViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    if (isInSelectMode_) return;
    const auto shown = shownList();
    if (shown->empty() || ip.row() < 0 || static_cast<size_t>(ip.row()) >= shown->size()) return;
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
        PlayMusicWithMediaItems({item});
    }
    table.setAllowsSelection(true);
}

void CSongListViewController::playVedioWithMediaItem(const std::shared_ptr<const MPMediaItem>& item) {
    if (!item) return;
    auto movie = MPMoviePlayerViewController::initWithContentURL(item->assetURL());
    presentViewController(movie, true);
}

void CSongListViewController::PlayMusicWithMediaItems(const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    ControlLoadingPageIsLoading(true);
    toolbarOperationType_ = kOperationPlay;
    checkWithItem(items);
}

void CSongListViewController::checkWithItem(const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    unSupportItem_.reset();
    std::weak_ptr<CSongListViewController> weak = self();
    // The check runs on a worker and hands its outcome to the main thread;
    // the failing song travels with it rather than through a shared field.
    auto worker = WorkerThread::detachNewThread("song check", [weak, items] {
        std::shared_ptr<const MPMediaItem> failing;
        for (const auto& item : items) {
            if (!item || !item->assetURL()) {
                failing = item;
                break;
            }
            auto asset = AVURLAsset::URLAssetWithURL(*item->assetURL());
            std::promise<void> loaded;
            asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&loaded] { loaded.set_value(); });
            loaded.get_future().wait();
            if (!asset->playable() || asset->hasProtectedContent()) {
                failing = item;
                break;
            }
        }
        const bool failed = failing || std::any_of(items.begin(), items.end(), [](const auto& i) { return !i; });
        RunLoop::main().post([weak, items, failing, failed] {
            auto s = weak.lock();
            if (!s) return;
            if (failed) {
                s->unSupportItem_ = failing;
                s->checkItemNotExsitOrProtected();
            } else {
                s->playPlayableItems(items);
            }
        });
    });
    if (!worker) ControlLoadingPageIsLoading(false);
}

void CSongListViewController::checkItemNotExsitOrProtected() {
    ControlLoadingPageIsLoading(false);
    std::string message = songListLocalized("Alert_Message_PrePlay_Fail_Key");
    if (unSupportItem_) message = Bundle::format("%@\n%@", message, unSupportItem_->title());
    auto alert = std::make_shared<UIAlertView>(songListLocalized("Alert_Title_Info_Key"), message,
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               songListLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CSongListViewController::playPlayableItems(const std::vector<std::shared_ptr<const MPMediaItem>>& items) {
    ControlLoadingPageIsLoading(false);
    IMMusicPlayerController::sharedMusicPlayerController()->makeItDisplay();
    std::vector<std::shared_ptr<SongPlayItem>> playItems;
    for (const auto& item : items) {
        auto entry = std::make_shared<SongPlayItem>();
        entry->songURL = item->assetURL();
        entry->songItemID = item->persistentID();
        playItems.push_back(std::move(entry));
    }
    auto player = SongPlayController::bgPlayer();
    if (player->isPlaying()) player->pause();
    player->setSongItems(playItems);
    player->play();
}

std::shared_ptr<const MPMediaItem> CSongListViewController::MediaItemWithMPMusicPlayerControllerItemPersistentID(
    std::optional<uint64_t> persistentID) {
    if (!persistentID) return nullptr;
    MPMediaQuery query;
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValueForProperty(
        *persistentID, MPMediaItem::MPMediaItemPropertyPersistentID));
    const auto items = query.items();
    return items.empty() ? nullptr : items.back();
}

std::shared_ptr<const MPMediaItem> CSongListViewController::nowPlayingItem() const {
    const auto& current = SongPlayController::bgPlayer()->currentSongItem();
    if (!current) return nullptr;
    return MediaItemWithMPMusicPlayerControllerItemPersistentID(current->songItemID);
}

// ---- following the player ----

void CSongListViewController::registerPlayerNotif() {
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<CSongListViewController> weak = self();
    center.addObserver(weak, SongPlayController::kNowPlayingItemDidChange, [weak](const Notification&) {
        if (auto s = weak.lock()) s->handle_NowPlayingItemChanged();
    });
    center.addObserver(weak, SongPlayController::kPlaybackStateDidChange, [weak](const Notification&) {
        if (auto s = weak.lock()) s->handle_PlaybackStateChanged();
    });
    center.addObserver(weak, SongPlayController::kPrepareFileFailedNotification, [weak](const Notification&) {
        if (auto s = weak.lock()) s->handle_PlayLoadFailed();
    });
    center.addObserver(weak, SongPlayController::kProgressNotification, [weak](const Notification& n) {
        if (auto s = weak.lock()) s->handle_PlaybackAtTime(n.object);
    });
}

void CSongListViewController::unregisterPlayerNotif() {
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {SongPlayController::kNowPlayingItemDidChange, SongPlayController::kPlaybackStateDidChange,
                             SongPlayController::kPrepareFileFailedNotification,
                             SongPlayController::kProgressNotification})
        center.removeObserver(this, name);
}

void CSongListViewController::handle_PlayLoadFailed() {
    auto alert = std::make_shared<UIAlertView>(songListLocalized("Alert_Title_Warning_Key"),
                                               songListLocalized("Alert_Message_PlayFail_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               songListLocalized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CSongListViewController::checkPlayingItem() {
    auto player = SongPlayController::bgPlayer();
    const bool playing = player->isPlaying();
    const auto now = playing ? nowPlayingItem() : nullptr;
    const auto& shown = *shownList();
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto& song = shown[i];
        if (playing && sameItem(song->mediaItem(), now)) {
            song->setIsPlaying(true);
            song->setPlayingTime(std::nullopt);
            updateVisibleCellWithIndexPath(NSIndexPath(0, static_cast<int64_t>(i)));
        } else if (song->isPlaying()) {
            song->setIsPlaying(false);
            updateVisibleCellWithIndexPath(NSIndexPath(0, static_cast<int64_t>(i)));
        }
    }
}

void CSongListViewController::handle_PlaybackAtTime(const std::shared_ptr<void>& object) {
    // The player's progress notifications carry a dictionary.
    const auto info = std::static_pointer_cast<PlistValue::Dictionary>(object);
    if (!info) return;
    const auto id = info->find(SongPlayController::kPlayItemIDKey);
    const auto time = info->find(SongPlayController::kPlayItemTimeKey);
    if (id == info->end() || time == info->end()) return;
    const auto rawID = id->second.integerValue();
    const auto seconds = time->second.numberValue();
    if (!rawID || !seconds) return;
    const auto item = MediaItemWithMPMusicPlayerControllerItemPersistentID(static_cast<uint64_t>(*rawID));
    if (!item) return;
    const auto& shown = *shownList();
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto& song = shown[i];
        if (!song->isPlaying() || !sameItem(song->mediaItem(), item)) continue;
        song->setPlayingTime(*seconds);
        updateVisiableCellPlayingTimeAtItemAtIndexPath(song, NSIndexPath(0, static_cast<int64_t>(i)));
        break;
    }
}

// ---- the loading indicator ----

void CSongListViewController::ControlLoadingPageIsLoading(bool loading) {
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        auto nav = navigationController();
        if (loading && !loadingHUB_ && nav) {
            loadingHUB_ = std::make_shared<ProgressHUD>(nav->view());
            nav->view()->addSubview(loadingHUB_);
        }
        if (loadingHUB_) {
            if (loading) loadingHUB_->show(true);
            else loadingHUB_->hide(false);
        }
    } else if (framework) {
        if (loading) framework->fullLoadingViewShow("");
        else framework->fullLoadingViewHidden();
        if (auto left = std::dynamic_pointer_cast<CLeftToolbarViewController>(framework->toolbarViewController()))
            left->setHomeBtnEnableSourceController(!loading, shared_from_this());
    }
    auto item = navigationItem();
    for (const auto& button : item->leftBarButtonItems()) button->setEnabled(!loading);
    for (const auto& button : item->rightBarButtonItems()) button->setEnabled(!loading);
}
