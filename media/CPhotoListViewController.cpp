/*
 * Shows one photo group as tiles packed into table rows and exports the marked items for upload or
 * sharing. The marks live on the items of photoAssetDataArr_, so tiles can be thrown away and
 * rebuilt from them. A tile's tap marks an item or opens the album browser, depending on
 * isInSelectMode_. An export gathers the marked items on the main thread, runs on a worker and
 * returns through the delegate methods to handOff_, whose operation leads ExportDone to upload or
 * share.
 */
#include "media/CPhotoListViewController.h"

#include <algorithm>
#include <cmath>

#include "core/CFileObject.h"
#include "core/CStorageSpaceManager.h"
#include "media/CPhotoListTileCell.h"
#include "media/ExportScreenSupport.h"
#include "media/LibraryBottomBars.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/RunLoop.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CListEditBar.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CListSelectionToolbar.h"

using namespace platform;

// ---- geometry ----

CPhotoListViewController::Geometry CPhotoListViewController::geometry(bool phone) {
    // The column width serves only to count the tiles in a row. The tiles take their real size
    // from CPhotoAlbumThumbnailView::tileSize, so the two have to be changed together.
    if (phone) return {77.5, 2.5, 1.5, 9.0, 1.5};
    return {CPhotoAlbumThumbnailView::kPadWidth, 12.5, 10.0, 15.0, 15.0};
}

// Only whole columns count: on the pad a table 768 points wide gives 768 / 115 = 6.7, so 6 tiles.
// A table narrower than one column still gives 1, which keeps the count usable as a divisor.
int64_t CPhotoListViewController::tilesPerRowForWidth(double tableWidth, bool phone) {
    const double count = std::floor(tableWidth / geometry(phone).columnWidth);
    return count >= 1.0 ? static_cast<int64_t>(count) : 1;
}

// A partly filled row counts as a full one: 9 items at 4 per row give 2.25, so 3 rows. A list
// longer than kExtraRowThreshold gets one more row, which holds no tiles. No items give no rows,
// and a row size below 1 is taken as 1.
int64_t CPhotoListViewController::rowCountFor(int64_t items, int64_t tilesPerRow) {
    if (items <= 0) return 0;
    const int64_t perRow = std::max<int64_t>(tilesPerRow, 1);
    const auto rows = static_cast<int64_t>(std::ceil(static_cast<float>(items) / static_cast<float>(perRow)));
    return rows + (items > kExtraRowThreshold ? 1 : 0);
}

// Expects tileRows without the extra row. The extra row and the row with the empty message then
// fall outside the range and get the plain height.
double CPhotoListViewController::rowHeightFor(int64_t row, int64_t tileRows, bool phone, double screenWidth) {
    if (row < 0 || row >= tileRows) return kPlainRowHeight;
    if (!phone) return 105.0;
    // This repeats the phone formula of CPhotoAlbumThumbnailView::tileSize and must stay equal to
    // it, or the tiles would no longer fit their rows. A 375-point screen gives 91, to which the
    // space above the tile is added.
    const double side = std::floor((screenWidth - 10.0) * 0.25);
    const Geometry g = geometry(true);
    return side + (row == 0 ? g.firstRowTop : g.otherRowTop);
}

// ---- set-up ----

std::shared_ptr<CPhotoListViewController> CPhotoListViewController::initViewController() {
    return std::make_shared<CPhotoListViewController>();
}

CPhotoListViewController::CPhotoListViewController() : CListTableViewController(kPlainRowHeight) {}

CPhotoListViewController::~CPhotoListViewController() = default;

// Needs a screen already owned by a shared pointer, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<CPhotoListViewController> CPhotoListViewController::self() {
    return std::static_pointer_cast<CPhotoListViewController>(shared_from_this());
}

bool CPhotoListViewController::isPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }

bool CPhotoListViewController::isPickerMode() const {
    return isPickerFlow(controllerMode_);
}

void CPhotoListViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    UITableViewController::viewDidLoad();
    // A picker selects from the start and keeps its toolbar. Otherwise the grid begins in
    // browsing, and the Select button turns selection on.
    if (isPickerMode()) {
        CCustomButtons::setBackButtonOnCurrentViewController(self());
        showLongToolBarView();
        isInSelectMode_ = true;
    } else {
        // On the pad setSelectButtons puts Select on the left side, so only the phone gets a back
        // button there.
        if (isPhone()) CCustomButtons::setBackButtonOnCurrentViewController(self());
        setSelectButtons();
    }
    auto table = tableView();
    std::weak_ptr<CPhotoListViewController> weak = self();
    installPullToRefresh();
    table->setSeparatorStyle(0);
    // The observer is registered under a token that the screen holds, not under the screen itself.
    // The callback locks the screen weakly and does nothing once it has gone.
    foregroundObserver_ = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(foregroundObserver_,
                                                    UIApplication::kWillEnterForegroundNotification,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->applicationWillEnterForeground();
                                                    });
}

void CPhotoListViewController::goHome() { ExportScreenSupport::presentProgressScreen(); }

void CPhotoListViewController::mailComposeControllerDidFinishWithResultError(MFMailComposeViewController&, int64_t,
                                                                            int64_t) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    ExportScreenSupport::dismissFrameworkSheet();
}

// The browsing buttons: Select on the right (phone), or Select on the left
// and Close on the right (pad).
void CPhotoListViewController::setSelectButtons() {
    std::weak_ptr<CPhotoListViewController> weak = self();
    auto select = CListEditBar::titledItem(localized("NavBar_Button_Select_Key"), weak,
                                           &CPhotoListViewController::selectBtnClicked);
    auto item = navigationItem();
    if (isPhone()) {
        item->setRightBarButtonItem(select);
        return;
    }
    item->setLeftBarButtonItem(select);
    item->setRightBarButtonItem(CListEditBar::titledItem(localized("NavBar_Button_Close_Key"), weak,
                                                         &CPhotoListViewController::closeBtnClickedOniPad));
}

void CPhotoListViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    UITableViewController::viewWillAppear(animated);
    if (auto nav = navigation()) {
        nav->useToolbarBanner();
        nav->navigationBar()->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
        // Another screen may have used the banner in the meantime, so a toolbar that is still in
        // use is put back at each appearance.
        if (toolBar_) placeToolbar(toolBar_);
        if (isPhone()) nav->showProgressView();
    }
    // A redraw keeps the marks, since they are stored on the items. Only an empty list is loaded
    // here.
    if (!photoAssetDataArr_->empty()) {
        tableView()->reloadData();
    } else {
        refresh();
    }
}

void CPhotoListViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    CListTableViewController::viewDidAppear(animated);
    adjustiTableFrameBaseiAd();
}

// While the browser is open it owns the bars: the grid's layout leaves them
// to it.
void CPhotoListViewController::viewWillLayoutSubviews() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    if (albumBrowser()) return;
    UITableViewController::viewWillLayoutSubviews();
}

void CPhotoListViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    CListTableViewController::viewDidLayoutSubviews();
    // While the browser is open a layout pass goes to it, and the insets of the covered grid are
    // left alone.
    if (auto browser = albumBrowser()) {
        browser->adjustiAdFrame();
        return;
    }
    adjustiTableFrameBaseiAd();
}

// ---- the load cycle ----

void CPhotoListViewController::reloadDataSource() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // This only starts the load. The result arrives in
    // photoAlbumHelperLoadGroupFailResultAndError, which replaces the list and ends the loading
    // state.
    PhotoAlbumHelper::sharePhotoAlbum()->asynchronizeLoadAlbumGroupWithDelegate(
        assetsGroup_, std::static_pointer_cast<PhotoAlbumHelperLoadData>(self()));
}

// The list is replaced only by one that is not null, because the other methods use
// photoAssetDataArr_ without testing it. Loading is ended after success and failure alike.
void CPhotoListViewController::photoAlbumHelperLoadGroupFailResultAndError(const std::shared_ptr<PhotoAlbumGroup>& group,
                                                                           bool failed,
                                                                           const std::optional<PhotoLibraryError>&) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // A failed load keeps the list shown before.
    if (!failed && group && group->assetsArr()) photoAssetDataArr_ = group->assetsArr();
    std::weak_ptr<CPhotoListViewController> weak = self();
    // Posted instead of called, so this callback has returned before the loading state ends, even
    // if the helper answers while reloadDataSource is still running.
    RunLoop::main().post([weak] {
        if (auto s = weak.lock()) s->stopLoading();
    });
}

void CPhotoListViewController::listLoaded() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // The marks are cleared before the toolbar is checked, because the check counts them.
    setAllSelected(false);
    checkToolbarItemsStatus();
}

// ---- rows ----

int64_t CPhotoListViewController::tableViewNumberOfRowsInSection(UITableView& table, int64_t) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    const auto count = static_cast<int64_t>(photoAssetDataArr_->size());
    if (count > 0) {
        // The tiles per row are settled here and read by the height, cell and thumb frame methods.
        // After a change of width the table has to ask for its row count again, or those methods
        // would work with the old number.
        cellThumbnailCount_ = tilesPerRowForWidth(table.frame().width(), isPhone());
        table.setAllowsSelection(true);
        return rowCountFor(count, cellThumbnailCount_);
    }
    // An empty list has no rows while it is loading. Once loading has ended it gets a single row
    // for the message, which cannot be selected.
    if (isLoadingData()) return 0;
    table.setAllowsSelection(false);
    return 1;
}

std::optional<double> CPhotoListViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                                  const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    const auto count = static_cast<int64_t>(photoAssetDataArr_->size());
    // Takes off the extra row that rowCountFor added, by the same threshold test, because
    // rowHeightFor wants only the rows with tiles.
    const int64_t tileRows = count > 0 ? rowCountFor(count, cellThumbnailCount_) - (count > kExtraRowThreshold ? 1 : 0)
                                       : 0;
    return rowHeightFor(ip.row(), tileRows, isPhone(), Device::currentDevice().screenWidth());
}

std::shared_ptr<UITableViewCell> CPhotoListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    const auto& items = *photoAssetDataArr_;
    const auto count = static_cast<int64_t>(items.size());
    // The three identifiers keep tile rows, the empty message and the blank last row in separate
    // reuse pools, so a message or blank row does not receive a cell with old tiles in it.
    auto cellFor = [&table](const char* identifier) {
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            if (std::string(identifier) == kTileReuseIdentifier) {
                cell = std::make_shared<CPhotoListTileCell>(identifier);
            } else {
                cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, identifier);
            }
        }
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        return cell;
    };
    if (count == 0) {
        auto cell = cellFor(kEmptyReuseIdentifier);
        cell->textLabel()->setText(localized("iTunesMusic_Cell_NoPhotosOrVideos_Key"));
        return cell;
    }
    const int64_t perRow = std::max<int64_t>(cellThumbnailCount_, 1);
    const int64_t first = ip.row() * perRow;
    // With 9 items at 4 per row, row 2 starts at item 8 and holds one tile, while row 3 would
    // start at 12, past the end, and is the blank extra row.
    if (first >= count) return cellFor(kLastReuseIdentifier);

    auto cell = cellFor(kTileReuseIdentifier);
    auto content = cell->contentView();
    const bool phone = isPhone();
    const Geometry g = geometry(phone);
    const double top = ip.row() == 0 ? g.firstRowTop : g.otherRowTop;
    auto delegate = std::static_pointer_cast<CPhotoAlbumThumbnailViewDelegate>(self());
    for (int64_t i = 0; i < perRow; ++i) {
        // A reused cell still has the tile of its former row in this place. It is removed before
        // the index is tested, so that a short last row does not show a leftover picture.
        if (auto old = content->viewWithTag(kTileTagBase + i)) old->removeFromSuperview();
        const int64_t index = first + i;
        if (index >= count) continue;
        const auto& item = items[static_cast<size_t>(index)];
        const auto& asset = item->libAsset();
        // An item without an asset is shown as a plain picture tile.
        const bool video = asset && asset->mediaType() == PHAsset::PHAssetMediaTypeVideo;
        auto tile = CPhotoAlbumThumbnailView::initWithIsPlain(!video);
        tile->setDelegate(delegate);
        tile->setIndex(index);
        tile->setThumbnailImage(asset);
        if (video && tile->videoTimeLabel()) {
            tile->videoTimeLabel()->setText(
                IMAssetExportCommunication::stringWithVedioAssetDuration(static_cast<float>(asset->duration())));
        }
        const Size size = tile->frame().size;
        tile->setFrame(Rect(g.leftMargin + static_cast<double>(i) * (size.width + g.gap), top, size.width, size.height));
        // The tag is the place within the row, not the item's index. The removal above and
        // assetThumbFrameAtIndex both find the tile by it.
        tile->setTag(kTileTagBase + i);
        content->addSubview(tile);
        // Tiles are new at each redraw, so the marks are put on again from the item.
        if (item->isSelected()) tile->setSelectedViews();
    }
    return cell;
}

// ---- selection ----

int64_t CPhotoListViewController::selectedCount() const {
    return std::count_if(photoAssetDataArr_->begin(), photoAssetDataArr_->end(),
                         [](const auto& item) { return item->isSelected(); });
}

// Changes the items only. Tiles already on screen keep their look until the table is reloaded.
void CPhotoListViewController::setAllSelected(bool selected) {
    for (const auto& item : *photoAssetDataArr_) item->setIsSelected(selected);
}

void CPhotoListViewController::CPhotoAlbumThumbnailViewSelected(CPhotoAlbumThumbnailView& tile) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    const int64_t index = tile.index();
    // A tile keeps the index it was built with, and the list may have been replaced by a shorter
    // one since then.
    const bool valid = index >= 0 && index < static_cast<int64_t>(photoAssetDataArr_->size());
    if (!isInSelectMode_) {
        // Browsing: the tile opens the album browser at its item.
        if (!valid || albumBrowser()) return;
        auto browser = CAlbumBrowserViewController::initWithDataSourceAndIndex(*photoAssetDataArr_, index);
        browser->setControllerMode(controllerMode_);
        browser->setBroswerDelegate(std::static_pointer_cast<CAlbumBrowserDelegate>(self()));
        browser->setAlbumAssetGroup(assetsGroup_);
        browser->setShouldPlayBeginningAnimation(true);
        browser->setTitle((*photoAssetDataArr_)[static_cast<size_t>(index)]->getFileName());
        // Stored before the push, so layout passes during the push already find the browser and
        // leave the bars to it.
        albumBrowser_ = browser;
        if (auto nav = navigationController()) nav->pushViewController(browser, true);
        return;
    }
    // The tile has already put on its own marks, so only the item and the toolbar have to follow,
    // without a reload.
    if (valid) (*photoAssetDataArr_)[static_cast<size_t>(index)]->setIsSelected(true);
    checkToolbarItemsStatus();
}

void CPhotoListViewController::CPhotoAlbumThumbnailViewUnSelected(CPhotoAlbumThumbnailView& tile) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    const int64_t index = tile.index();
    // The tile has already taken off its marks. The item changes only in selection mode and for an
    // index still in the list.
    if (isInSelectMode_ && index >= 0 && index < static_cast<int64_t>(photoAssetDataArr_->size())) {
        (*photoAssetDataArr_)[static_cast<size_t>(index)]->setIsSelected(false);
    }
    checkToolbarItemsStatus();
}

void CPhotoListViewController::selectBtnClicked() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    auto item = navigationItem();
    std::weak_ptr<CPhotoListViewController> weak = self();
    selectAllBarBtnItem_ = CListEditBar::enter(*item, localized(CListEditBar::selectAllTitleKey(false)), weak,
                                               &CPhotoListViewController::selectAllBarBtnItemClicked,
                                               &CPhotoListViewController::doneBtnClicked);
    showToolBarView();
    // Comes after the toolbar is in place, since its height counts only while it has a superview.
    adjustiTableFrameBaseiAd();
    // Must be set before the check below, which updates the Select All title only in selection
    // mode.
    isInSelectMode_ = true;
    checkToolbarItemsStatus();
}

void CPhotoListViewController::doneBtnClicked() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // The toolbar goes first, so the layout that follows no longer reserves its height.
    removeTooBarView();
    adjustiTableFrameBaseiAd();
    auto item = navigationItem();
    // On the phone setSelectButtons sets only the right button, so the edit bar is left first. On
    // the pad it overwrites both sides itself.
    if (isPhone()) CListEditBar::leave(*item);
    selectAllBarBtnItem_.reset();
    setSelectButtons();
    isInSelectMode_ = false;
    setAllSelected(false);
    tableView()->reloadData();
}

void CPhotoListViewController::selectAllBarBtnItemClicked() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // One mark is enough to make this button clear: with 3 of 10 items marked all marks go, and
    // only with none marked are all 10 set.
    setAllSelected(selectedCount() == 0);
    checkToolbarItemsStatus();
    tableView()->reloadData();
}

void CPhotoListViewController::closeBtnClickedOniPad() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    auto app = CAppDelegate::sharedAppDelegate();
    if (app && app->cframework()) app->cframework()->detailViewDismiss();
}

// ---- toolbars ----

void CPhotoListViewController::placeToolbar(std::shared_ptr<CToolBarControl> bar) {
    auto nav = navigation();
    if (!nav || !nav->toolbarBannerView()) return;
    // The banner is emptied first so that it does not hold two toolbars. The toolbar may have been
    // made for another width, so it takes the banner's width before it is refreshed.
    nav->clearToolbarBannerSubItem();
    auto holder = nav->toolbarBannerView();
    holder->addSubview(bar);
    Rect frame = bar->frame();
    frame.size.width = holder->frame().width();
    bar->setFrame(frame);
    bar->refleshToolBar();
}

void CPhotoListViewController::showToolBarView() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // A toolbar that exists is used again whichever method made it, so removeTooBarView has to
    // drop it before the other form can be built.
    if (!toolBar_) {
        const double width = isPhone() ? Device::currentDevice().screenWidth() : view()->frame().width();
        toolBar_ = CToolBarControl::toolbarWithItems(
            Rect(0, 0, width, kToolbarHeight), 1,
            {{kTagShare, {"Toolbar_Button_Share_Key"}, "share_c", "share", "share_d"},
             {kTagUpload, {"Toolbar_Button_Upload_Key"}, "upload_c", "upload", "upload_d"}},
            std::static_pointer_cast<CToolBarItemDelegate>(self()));
    }
    placeToolbar(toolBar_);
}

void CPhotoListViewController::showLongToolBarView() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    if (!toolBar_) {
        const double width = isPhone() ? Device::currentDevice().screenWidth() : view()->frame().width();
        toolBar_ = CListSelectionToolbar::pickerToolbar(width, kToolbarHeight,
                                                        std::static_pointer_cast<CToolBarItemDelegate>(self()));
    }
    placeToolbar(toolBar_);
}

void CPhotoListViewController::removeTooBarView() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    if (toolBar_) toolBar_->removeFromSuperview();
    // The pointer is cleared as well as the view removed, because other methods take a non-null
    // toolbar as one still in use.
    toolBar_.reset();
}

// Counts the marks afresh, so it has to be called after the items were changed, not before.
void CPhotoListViewController::checkToolbarItemsStatus() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    const int64_t count = selectedCount();
    if (toolBar_) CListSelectionToolbar::followMarks(*toolBar_, count);
    if (!isPickerMode() && isInSelectMode_ && selectAllBarBtnItem_) {
        // The title changes at the first mark, the same point at which selectAllBarBtnItemClicked
        // starts to clear instead of mark.
        selectAllBarBtnItem_->setTitle(
            localized(CListEditBar::selectAllTitleKey(count >= 1)));
    }
}

void CPhotoListViewController::didItemClicked(CToolBarItem& item) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // Both forms of the toolbar report here, and a tag without a case does nothing.
    switch (item.itemTag()) {
    case kTagUpload: uploadBtnClicked(); break;
    case kTagShare: shareBtnClicked(); break;
    case kTagSelectAll: selectAllBarBtnItemClicked(); break;
    default: break;
    }
}

void CPhotoListViewController::showInfoAlert(const std::string& messageKey) {
    // The alert has no delegate, so its answer does not reach alertViewClickedButtonAtIndex.
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Info_Key"), localized(messageKey),
                                               std::weak_ptr<UIAlertViewDelegate>{}, localized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

// ---- export ----

void CPhotoListViewController::uploadBtnClicked() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // Nothing is started without a mark; the user gets a notice instead.
    if (selectedCount() == 0) return showInfoAlert("Alert_Message_UnselectUpload_Key");
    startExport(kOperationUpload);
}

void CPhotoListViewController::shareBtnClicked() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    if (selectedCount() == 0) return showInfoAlert("Alert_Message_Email_info");
    // On refusal the guard shows its own alert.
    if (!CStorageSpaceManager::checkFreeSpace()) return;
    startExport(kOperationShare);
}

void CPhotoListViewController::startExport(uint64_t operation) {
    // The items are made here, on the main thread, from the marks in grid
    // order: a reload on the main thread may replace the list meanwhile.
    std::vector<std::shared_ptr<CAlbumAssetItem>> items;
    for (const auto& asset : *photoAssetDataArr_) {
        if (!asset->isSelected()) continue;
        // The export gets items of its own that refer to the same library asset, so clearing the
        // marks later does not affect it.
        auto item = std::make_shared<CAlbumAssetItem>();
        item->setLibAsset(asset->libAsset());
        item->setIsVideo(asset->libAsset() && asset->libAsset()->mediaType() == PHAsset::PHAssetMediaTypeVideo);
        items.push_back(std::move(item));
    }
    // Begun before the worker starts, so the operation is already known when a result comes back
    // and ExportDone reads it.
    handOff_.begin(operation);
    ControlLoadingPageIsLoading(true);
    std::weak_ptr<ExportCommunicationDelegate> receiver = std::static_pointer_cast<ExportCommunicationDelegate>(self());
    // The worker receives the item list and a weak receiver, not the screen, so a long export does
    // not keep a closed screen alive.
    auto worker = WorkerThread::detachNewThread("photo export", [receiver, items = std::move(items)] {
        ExportSelectedPhoto(receiver, items);
    });
    // Without a worker no result will ever arrive, so the loading page and the awake hold are
    // undone here.
    if (!worker) {
        ControlLoadingPageIsLoading(false);
        handOff_.releaseAwakeHold();
    }
}

// Runs on the worker thread and takes all it needs as arguments, touching no state of the screen.
// The objects keep the order of the items, which is the grid order.
void CPhotoListViewController::ExportSelectedPhoto(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                                   const std::vector<std::shared_ptr<CAlbumAssetItem>>& items) {
    std::vector<ExportObject> objects;
    objects.reserve(items.size());
    for (const auto& item : items) objects.push_back(ExportObject::withAlbumItem(item));
    CExportHandOff::exportObjects(receiver, objects);
}

void CPhotoListViewController::ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    ControlLoadingPageIsLoading(false);
    // Marks are cleared before the reload and the toolbar check, since both read them from the
    // items.
    setAllSelected(false);
    tableView()->reloadData();
    checkToolbarItemsStatus();
    // The tag lets alertViewClickedButtonAtIndex recognise the failure alert and pass its answer
    // back to handOff_.
    handOff_.deliver(tasks, "Alert_LoadFile_Error_Key", kTagExportFailed, self());
}

void CPhotoListViewController::ExportCommunicationExportFailedWithAsset(const ExportObject&) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Error_Key"), localized("Alert_LoadFile_Error_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>{}, localized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
    // A failed export ends here without deliver, so the awake hold is released directly. The marks
    // stay, and the same selection can be tried again.
    handOff_.releaseAwakeHold();
    ControlLoadingPageIsLoading(false);
}

void CPhotoListViewController::ExportDone() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // The operation is the one startExport was given; any other value does nothing.
    switch (handOff_.operation()) {
    case kOperationUpload: return uploadStart();
    case kOperationShare: return emailStart();
    default: return;
    }
}

void CPhotoListViewController::uploadStart() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // The tag marks the notice whose answer leads to closePickerAndAskForReview.
    handOff_.upload(isPickerMode(), true, kTagQueuedForUpload, std::static_pointer_cast<UIAlertViewDelegate>(self()));
}

void CPhotoListViewController::emailStart() { displayComposerSheet(); }

void CPhotoListViewController::displayComposerSheet() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    ExportScreenSupport::presentShareSheet(*this, handOff_.files(), navigation());
}

void CPhotoListViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // Alerts are told apart by tag. The button index matters only for the failure alert; any
    // answer to the upload notice goes on to the closing step.
    if (alert.tag() == kTagExportFailed) return handOff_.failureAlertAnswered(index, self());
    if (alert.tag() == kTagQueuedForUpload) closePickerAndAskForReview();
}

void CPhotoListViewController::closePickerAndAskForReview() {
    auto nav = navigationController();
    // Looked up before the dismissal starts, because afterwards the stack no longer has a
    // presenter. The prompt below holds it strongly until it has run, and without a presenter the
    // grid itself is used.
    std::shared_ptr<UIViewController> presenter = nav ? nav->presentingViewController() : nullptr;
    if (!presenter) presenter = self();
    // The platform refuses a presentation while a dismissal runs: the
    // prompts are asked once it has finished.
    auto ask = [presenter] {
        if (auto app = CAppDelegate::sharedAppDelegate()) app->askForReviewOrFulliAd(presenter);
    };
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    // With no framework there is nothing to close, so the prompt is asked at once.
    if (!framework) return ask();
    if (isPhone()) {
        // The prompt is handed over as the completion here, not called directly, so that it waits
        // for the phone's dismissal.
        framework->rootViewDissmisPresentedViewController(nav, ask);
        return;
    }
    // The pad's centre pane closes at once, with no platform dismissal.
    framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
    ask();
}

// startExport turns the page on, and it is turned off again in one of three places: when no worker
// starts, when the files arrive, or when the export fails.
void CPhotoListViewController::ControlLoadingPageIsLoading(bool loading) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    ExportScreenSupport::showLoadingPage(*this, loadingHUB_, loading);
}

// ---- the album browser ----

Rect CPhotoListViewController::assetThumbFrameAtIndex(int64_t index) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    // An empty rectangle tells the caller that there is no tile for this index.
    if (index < 0 || index >= static_cast<int64_t>(photoAssetDataArr_->size())) return Rect{};
    const int64_t perRow = cellThumbnailCount_;
    // With 4 tiles per row, item 9 is in row 2 at column 1. Before the first row count the number
    // may still be 0, and the item is then looked for in row 0 instead of dividing by zero.
    const int64_t row = perRow > 0 ? index / perRow : 0;
    const int64_t column = perRow > 0 ? index % perRow : index;
    auto table = tableView();
    const NSIndexPath path(0, row);
    // A row outside the visible part has no cell to ask for, so the table is scrolled first,
    // without animation so that the position is final at once.
    table->scrollToRowAtIndexPath(path, UITableViewScrollPosition::None, false);
    auto cell = table->cellForRowAtIndexPath(path);
    auto tile = cell ? cell->contentView()->viewWithTag(kTileTagBase + column) : nullptr;
    if (!tile) return Rect{};
    // The frame is carried outward step by step: from the content view to the cell, the table, the
    // grid's view and at last the view of the navigation stack.
    const Rect inCell = cell->contentView()->convertRectToView(tile->frame(), cell.get());
    const Rect inTable = cell->convertRectToView(inCell, table.get());
    auto root = view();
    const Rect inGrid = table == root ? inTable : table->convertRectToView(inTable, root.get());
    auto nav = navigationController();
    if (!nav) return inGrid;
    if (root->superviewPointer()) return root->convertRectToView(inGrid, nav->view().get());
    // Covered by the browser, the grid's view is out of the stack's view: the
    // tile lies where the view shows again, at its frame.
    const Rect frame = root->frame(), bounds = root->bounds();
    // Taking off the bounds origin removes the scroll offset, and adding the frame origin places
    // the result in the stack: a tile at y = 500 with bounds at 300 and a frame at 64 lies at 264.
    return Rect(inGrid.x() - bounds.x() + frame.x(), inGrid.y() - bounds.y() + frame.y(), inGrid.width(),
                inGrid.height());
}

void CPhotoListViewController::refreshCurrentPreviewItem() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    auto browser = albumBrowser();
    if (!browser) return;
    const int64_t index = browser->cIndex();
    // The browser keeps its own index, which may lie outside a list that was reloaded since; the
    // title then stays as it is.
    if (index < 0 || index >= static_cast<int64_t>(photoAssetDataArr_->size())) return;
    browser->setTitle((*photoAssetDataArr_)[static_cast<size_t>(index)]->getFileName());
}

void CPhotoListViewController::CAlbumBrowserBackBtnClicked(CAlbumBrowserViewController&) {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    // From here on layout passes work on the grid again, and a tap on a tile can open a new
    // browser.
    albumBrowser_.reset();
    adjustiTableFrameBaseiAd();
}

// ---- bottom insets ----

void CPhotoListViewController::adjustiTableFrameBaseiAd() {
    QUILL_MAIN_THREAD("CPhotoListViewController");
    if (!isViewLoaded()) return;
    // A toolbar takes up room only while it is attached to a view.
    const double toolbar = toolBar_ && toolBar_->superviewPointer() ? kToolbarHeight : 0.0;
    auto nav = navigation();
    const auto [banner, progress] = LibraryBottomBars::placeAboveToolbar(nav, toolbar);
    if (toolBar_ && nav) {
        Rect frame = toolBar_->frame();
        frame.size.width = nav->view()->frame().width();
        toolBar_->setFrame(frame);
        toolBar_->refleshToolBar();
    }
    auto table = tableView();
    // The insets are left alone while the table moves, since a change would shift the content
    // under the finger. The toolbar's width has been updated by then.
    if (table->isDragging() || table->isDecelerating()) return;
    // The three bars are stacked, so their heights add up: 40 for progress, 44 for the toolbar and
    // 50 for the banner would keep 134 points free below the last row.
    const double bottom = progress + toolbar + banner;
    const EdgeInsets inset = table->contentInset();
    // The top inset is passed on as found, because pull to refresh may be holding it open.
    table->setContentInset(EdgeInsets{inset.top, 0, bottom, 0});
    table->setScrollIndicatorInsets(EdgeInsets{inset.top, 0, bottom, 0});
}
