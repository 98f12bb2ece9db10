#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/CExportHandOff.h"
#include "media/CSongListPlayback.h"
#include "media/CSongMediaItem.h"
#include "media/IMAssetExportCommunication.h"
#include "media/MPMediaQuery.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "shell/CListSearch.h"
#include "shell/CListTableViewController.h"
#include "shell/CScreenMode.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarItem.h"

class CFileObject;
class CSongListCell;
class TARNOpenIn;
class CToolBarControl;
namespace platform {
class UIBarButtonItem;
class UIControl;
}

// The songs of one music-library query (the whole library, or one album,
// artist, composer, genre or playlist), playable ones first, with a search
// field above them that filters by title ignoring case and accents. A tap
// checks the song on a worker and plays it in the background song player; a
// tap on the playing song pauses it; a video opens the movie player. Rows
// follow the player's notifications (playing look, play position). The list
// is built on a worker and installed on the main thread into the same
// `songArr` object, which the shown list and the selection share.
class CSongListViewController : public CListTableViewController,
                                public CNavigationControlerDelegate,
                                public CListSearch<CSongMediaItem>,
                                public CToolBarItemDelegate,
                                public ExportCommunicationDelegate,
                                public platform::UIAlertViewDelegate,
                                public platform::UIDocumentInteractionControllerDelegate,
                                public platform::MFMailComposeViewControllerDelegate,
                                public CScreenMode {  // the picker's modes, in which the screen is a picker
public:
    using SongList = std::vector<std::shared_ptr<CSongMediaItem>>;
    static constexpr double kRowHeight = 60.0;
    static constexpr const char* kSongReuseIdentifier = "SongListCell";
    static constexpr const char* kEmptyReuseIdentifier = "NoData";
    // What the running check or export is for.
    static constexpr uint64_t kOperationNone = CExportHandOff::kOperationNone,
                              kOperationUpload = CExportHandOff::kOperationUpload, kOperationOpenIn = 3,
                              kOperationShare = CExportHandOff::kOperationShare, kOperationPlay = 12;
    // Alert tags of selection mode (its toolbar items carry the list tags).
    static constexpr int64_t kTagExportFailed = 892347, kTagQueuedForUpload = 2012052810;

    static std::shared_ptr<CSongListViewController> initViewController();
    CSongListViewController();
    ~CSongListViewController() override;

    const std::shared_ptr<MPMediaQuery>& mediaQuery() const { return mediaQuery_; }
    // Keeps a copy.
    void setMediaQuery(const std::shared_ptr<MPMediaQuery>& query) { mediaQuery_ = query ? query->mcopy() : nullptr; }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    bool isPickerMode() const;

    const std::shared_ptr<SongList>& songArr() const { return songArr_; }
    const std::shared_ptr<SongList>& resultArray() const { return searchResults(); }
    // The list the rows show: the search result while searching, else songArr.
    const std::shared_ptr<SongList>& shownList() const { return isSearching() ? searchResults() : songArr_; }
    bool allowSharing() const { return allowSharing_; }
    bool isInSelectMode() const { return isInSelectMode_; }
    // The mark button of a row: toggles the mark of the row whose cell holds
    // the button (found by walking up from the button's parent's parent).
    void selectedAsset(platform::UIControl& sender);
    void setIsInSelectMode(bool selecting) { isInSelectMode_ = selecting; }
    bool allowCellAnimation() const { return allowCellAnimation_; }
    uint64_t toolbarOperationType() const { return handOff_.operation(); }
    void setToolbarOperationType(uint64_t type) { handOff_.setOperation(type); }
    const std::shared_ptr<const MPMediaItem>& unSupportItem() const { return unSupportItem_; }
    // The bottom toolbar of selection mode; none until selection is built.
    const std::shared_ptr<CToolBarControl>& toolBar() const { return toolBar_; }
    void setToolBar(std::shared_ptr<CToolBarControl> toolbar) { toolBar_ = std::move(toolbar); }
    const std::shared_ptr<platform::ProgressHUD>& loadingHUB() const { return loadingHUB_; }

    // The list cycle (CListTableViewController): the query's songs are read
    // again on a worker; marks and the playing row are settled when they are in.
    void reloadDataSource() override;
    // Selection (the picker form starts in it): marks, the long toolbar of
    // select all and upload, and the buttons following the marks of the
    // shown songs.
    // Outside the picker: the navigation bar's select and done button.
    void selectDoneButtonClicked();
    void selectAllBarBtnItemClicked();
    void showToolBarView();
    void showLongToolBarView();
    void removeTooBarView();
    void checkToolbarItemsStatus();
    void didItemClicked(CToolBarItem& item) override;
    void uploadItemClicked();
    // Export of the marked songs: collected on the main thread (every marked
    // song of songArr in list order, those a search hides included), then
    // checked and handed to the export coordinator on a worker of the run.
    // On the run's worker, which holds the screen weakly.
    static void ExportSelectedMusic(const std::weak_ptr<CSongListViewController>& screen,
                                    const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                    const std::vector<std::shared_ptr<const MPMediaItem>>& items);
    void checkItemHasUnsupportItem();
    static void exportExportableItems(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                      const std::vector<std::shared_ptr<const MPMediaItem>>& items);
    void ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) override;
    void ExportCommunicationExportFailedWithAsset(const ExportObject& item) override;
    void ExportDone();
    void uploadStart();
    void openInStart();
    void emailStart();
    void displayComposerSheet();
    void documentInteractionControllerDidDismissOpenInMenu(platform::UIDocumentInteractionController& controller) override;
    void documentInteractionControllerWillBeginSendingToApplication(platform::UIDocumentInteractionController&,
                                                                    const std::string& application) override;
    void documentInteractionControllerDidEndSendingToApplication(platform::UIDocumentInteractionController&,
                                                                 const std::string& application) override;
    const std::shared_ptr<platform::UIBarButtonItem>& selectAllBarBtnItem() const { return selectAllBarBtnItem_; }
    const std::shared_ptr<TARNOpenIn>& openInHelper() const { return interfanceOpenFileBySelApp_; }
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;
    // The file records of the last export.
    const std::vector<std::shared_ptr<CFileObject>>& tmpFilesArr() const { return handOff_.files(); }

    // Playing and following the player (CSongListPlayback).
    CSongListPlayback& playback() { return playback_; }
    void playVedioWithMediaItem(const std::shared_ptr<const MPMediaItem>& item);
    void appBecomeActive() { playback_.checkPlayingItem(); }

    // Rows.
    void updateSongListCell(CSongListCell& cell);
    void updateVisibleCellWithIndexPath(const platform::NSIndexPath& indexPath);
    void updateVisibleCellWithoutReload();
    void updateVisiableCellPlayingTimeAtItemAtIndexPath(const std::shared_ptr<CSongMediaItem>& song,
                                                        const platform::NSIndexPath& indexPath);
    // The item's cover as the row shows it, kept per item: null while it is
    // being decoded on a worker (the row is updated when it is done, if it
    // still shows the item) and for an item without one.
    std::shared_ptr<platform::UIImage> imageForMPMediaItem(const std::shared_ptr<const MPMediaItem>& item,
                                                          const CSongListCell& cell);

    void ControlLoadingPageIsLoading(bool loading);
    void adjustiTableFrameBaseiAd();
    void adjustViewFrame() override { adjustiTableFrameBaseiAd(); }
    void updateFrame() override { adjustiTableFrameBaseiAd(); }

    // Platform answers.
    // Presents the shared progress screen over the framework controller.
    void goHome();
    // A mail sheet ended: the framework controller dismisses it.
    void mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController& controller,
                                                       int64_t result, int64_t error) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;

protected:
    void listLoaded() override;

private:
    friend class CSongListPlayback;
    std::shared_ptr<CSongListViewController> self();
    std::shared_ptr<CSongListCell> visibleCellAtRow(int64_t row);
    // Installs a list built on a worker: songArr keeps its object.
    void installSongs(SongList songs);
    const std::shared_ptr<SongList>& searchedList() const override { return songArr_; }
    std::string searchedName(const CSongMediaItem& song) const override { return song.mediaName(); }
    void searchResultsChanged() override;
    void toggleMarkAtRow(int64_t row);
    // Starts an export run of the marked songs for the operation.
    void startExportRun(uint64_t operation, std::vector<std::shared_ptr<const MPMediaItem>> items);
    std::vector<std::shared_ptr<const MPMediaItem>> markedItems() const;
    void registerInfoAlert(const char* titleKey, const char* messageKey);
    void setMarksOf(const SongList& songs, bool marked);
    void closePicker();

    std::shared_ptr<MPMediaQuery> mediaQuery_;
    std::shared_ptr<SongList> songArr_ = std::make_shared<SongList>();
    uint64_t controllerMode_ = 0;
    bool allowSharing_ = false;
    bool isInSelectMode_ = false;
    bool allowCellAnimation_ = false;
    CExportHandOff handOff_;
    std::shared_ptr<const MPMediaItem> unSupportItem_;
    CSongListPlayback playback_{*this};
    std::shared_ptr<CToolBarControl> toolBar_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    std::shared_ptr<platform::UIBarButtonItem> selectAllBarBtnItem_;
    std::shared_ptr<TARNOpenIn> interfanceOpenFileBySelApp_;
    bool isBeginSendToApps_ = false;
    // The generation of the list being built: a build that a newer refresh
    // overtook installs nothing.
    uint64_t loadGeneration_ = 0;
};
