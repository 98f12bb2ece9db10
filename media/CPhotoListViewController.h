#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/CAlbumAssetItem.h"
#include "media/CAlbumBrowserViewController.h"
#include "media/CExportHandOff.h"
#include "media/CPhotoAlbumThumbnailView.h"
#include "media/IMAssetExportCommunication.h"
#include "media/PhotoAlbumGroup.h"
#include "media/PhotoAlbumHelper.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "shell/CListTableViewController.h"
#include "shell/CScreenMode.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarControl.h"
#include "shell/CToolBarItem.h"

class CFileObject;

// The pictures and videos of one album as a grid of tiles, a table row of
// tiles at a time. A select mode marks tiles; inside the location picker's
// modes the grid is a picker page, selecting from the first tap with the
// long toolbar (select all / upload). Upload and share export the marked
// items through the export coordinator: a picker page queues uploads to the
// place already chosen, normal browsing opens the location picker or the
// share sheet.
class CPhotoListViewController : public CListTableViewController,
                                 public PhotoAlbumHelperLoadData,
                                 public CPhotoAlbumThumbnailViewDelegate,
                                 public CToolBarItemDelegate,
                                 public CNavigationControlerDelegate,
                                 public ExportCommunicationDelegate,
                                 public CAlbumBrowserDelegate,
                                 public platform::UIAlertViewDelegate,
                                 public platform::MFMailComposeViewControllerDelegate,
                                 public CScreenMode {  // the picker's modes, in which the grid is a picker
public:
    static constexpr int64_t kTileTagBase = 100;
    // What the running export is for.
    static constexpr uint64_t kOperationNone = CExportHandOff::kOperationNone,
                              kOperationUpload = CExportHandOff::kOperationUpload,
                              kOperationShare = CExportHandOff::kOperationShare;
    // Alert tags: some items failed to export; uploads were queued.
    static constexpr int64_t kTagExportFailed = 889844, kTagQueuedForUpload = 2012052810;
    static constexpr double kToolbarHeight = 50.0;
    static constexpr double kPlainRowHeight = 50.0;
    // Above this many items the grid ends with an empty row, so the last
    // tiles can scroll clear of the bars.
    static constexpr int64_t kExtraRowThreshold = 16;
    static constexpr const char* kTileReuseIdentifier = "Cell";
    static constexpr const char* kLastReuseIdentifier = "LastCell";
    static constexpr const char* kEmptyReuseIdentifier = "No Photo or Video";

    // Grid geometry for a phone or a pad.
    struct Geometry {
        double columnWidth;  // the table width is divided by this for the tiles per row
        double leftMargin;
        double gap;
        double firstRowTop;
        double otherRowTop;
    };
    static Geometry geometry(bool phone);
    // Tiles per table row for a table of that width; never below 1, so a
    // table narrower than a tile still shows one tile per row.
    static int64_t tilesPerRowForWidth(double tableWidth, bool phone);
    // Table rows for that many items: the rows of tiles, rounded up, plus the
    // empty row above kExtraRowThreshold items. 0 items give 0.
    static int64_t rowCountFor(int64_t items, int64_t tilesPerRow);
    // The height of table row `row` of a grid with `tileRows` rows of tiles.
    static double rowHeightFor(int64_t row, int64_t tileRows, bool phone, double screenWidth);

    static std::shared_ptr<CPhotoListViewController> initViewController();
    CPhotoListViewController();
    ~CPhotoListViewController() override;

    const std::shared_ptr<PhotoAlbumGroup>& assetsGroup() const { return assetsGroup_; }
    void setAssetsGroup(std::shared_ptr<PhotoAlbumGroup> group) { assetsGroup_ = std::move(group); }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::shared_ptr<PhotoAlbumGroup::AssetList>& photoAssetDataArr() const { return photoAssetDataArr_; }
    bool isInSelectMode() const { return isInSelectMode_; }
    int64_t cellThumbnailCount() const { return cellThumbnailCount_; }
    const std::shared_ptr<CToolBarControl>& toolBar() const { return toolBar_; }
    const std::shared_ptr<platform::UIBarButtonItem>& selectAllBarBtnItem() const { return selectAllBarBtnItem_; }
    bool isPickerMode() const;
    // The album browser while it is open.
    std::shared_ptr<CAlbumBrowserViewController> albumBrowser() const { return albumBrowser_.lock(); }

    // The load cycle (CListTableViewController): the album's assets are read
    // again; the marks are cleared when they are in.
    void reloadDataSource() override;
    void photoAlbumHelperLoadGroupFailResultAndError(const std::shared_ptr<PhotoAlbumGroup>& group, bool failed,
                                                     const std::optional<PhotoLibraryError>& error) override;

    // Navigation-bar buttons.
    void selectBtnClicked();
    void doneBtnClicked();
    void selectAllBarBtnItemClicked();
    void closeBtnClickedOniPad();

    // Presents the shared progress screen over the framework controller.
    void goHome();
    // A mail sheet ended: the framework controller dismisses it (the grid
    // presents none of its own).
    void mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController& controller,
                                                       int64_t result, int64_t error) override;
    // The application returns to the foreground (observed from viewDidLoad
    // for the grid's life): nothing to do.
    virtual void applicationWillEnterForeground() {}

    // The bottom toolbar.
    void showToolBarView();
    void showLongToolBarView();
    void removeTooBarView();
    void checkToolbarItemsStatus();
    void adjustiTableFrameBaseiAd();
    void updateFrame() override { adjustiTableFrameBaseiAd(); }
    void uploadBtnClicked();
    void shareBtnClicked();

    // Export of the marked items: the items are made on the main thread, in
    // grid order, and handed to a worker that gives them to the coordinator
    // with this grid as its delegate (so another screen's export does not
    // take the results).
    static void ExportSelectedPhoto(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                    const std::vector<std::shared_ptr<CAlbumAssetItem>>& items);
    void ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) override;
    void ExportCommunicationExportFailedWithAsset(const ExportObject& item) override;
    void ExportDone();
    void uploadStart();
    void emailStart();
    void displayComposerSheet();
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;
    void ControlLoadingPageIsLoading(bool loading);
    uint64_t toolbarOperationType() const { return handOff_.operation(); }
    // The file records of the last export.
    const std::vector<std::shared_ptr<CFileObject>>& tmpFilesArr() const { return handOff_.files(); }

    // Tiles and toolbar items.
    std::optional<bool> CPhotoAlbumThumbnailViewInSelectMode(CPhotoAlbumThumbnailView&) override {
        return isInSelectMode_;
    }
    void CPhotoAlbumThumbnailViewSelected(CPhotoAlbumThumbnailView& tile) override;
    void CPhotoAlbumThumbnailViewUnSelected(CPhotoAlbumThumbnailView& tile) override;
    void didItemClicked(CToolBarItem& item) override;

    // The album browser's questions. A tile's frame in the coordinates of the
    // navigation controller's view, its row scrolled into view; the zero
    // rectangle for an index outside the list.
    platform::Rect assetThumbFrameAtIndex(int64_t index) override;
    void refreshCurrentPreviewItem() override;
    void CAlbumBrowserBackBtnClicked(CAlbumBrowserViewController& browser) override;

    // Platform answers.
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView& tableView, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView& tableView,
                                                           const platform::NSIndexPath& indexPath) override;

protected:
    void listLoaded() override;

private:
    std::shared_ptr<CPhotoListViewController> self();
    static bool isPhone();
    void setSelectButtons();
    void placeToolbar(std::shared_ptr<CToolBarControl> bar);
    void setAllSelected(bool selected);
    int64_t selectedCount() const;
    void showInfoAlert(const std::string& messageKey);
    void startExport(uint64_t operation);
    // Closes the picker flow after uploads were queued, then asks the review
    // and advertisement prompts once the dismissal has finished.
    void closePickerAndAskForReview();

    std::shared_ptr<PhotoAlbumGroup> assetsGroup_;
    std::shared_ptr<PhotoAlbumGroup::AssetList> photoAssetDataArr_ = std::make_shared<PhotoAlbumGroup::AssetList>();
    uint64_t controllerMode_ = 0;
    bool isInSelectMode_ = false;
    int64_t cellThumbnailCount_ = 0;
    std::shared_ptr<CToolBarControl> toolBar_;
    std::shared_ptr<platform::UIBarButtonItem> selectAllBarBtnItem_;
    CExportHandOff handOff_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    std::weak_ptr<CAlbumBrowserViewController> albumBrowser_;
    // Holds the foreground observation; it ends with the grid.
    std::shared_ptr<int> foregroundObserver_;
};
