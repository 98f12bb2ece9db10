/*
 * Runs a browser for one remote folder: it shows the records in a table and lets the user mark,
 * rename, delete, create and transfer them, while overridable operations do the work with the
 * service. A listing is asked for in getFileList, put in place by setListedFiles or
 * setListedFilesThen, and stopFileListLoading ends the wait and redraws. fileArray_ holds the
 * whole folder and visibleList the rows on show, so row indexes belong to the latter. Marks and
 * the highlight are flags on the records. Finished transfers can schedule a new listing, and
 * dialog answers and delayed calls hold the browser weakly.
 */
#include "remote/CFileTableViewController.h"

#include <algorithm>
#include <atomic>

#include "core/CFileObject.h"
#include "core/CListingSorter.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedSetting.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertAction.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UITextField.h"
#include "remote/CBlankCell.h"
#include "remote/CFileTableCell.h"
#include "remote/CServerPickViewController.h"
#include "shell/CAppDelegate.h"
#include "shell/CFileMarks.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CTextDialog.h"
#include "shell/CLoadingIndicator.h"
#include "shell/CNavigationController.h"
#include "shell/CScrollLabel.h"
#include "shell/CToolBarControl.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"

using namespace platform;

namespace {
// A grey level of about 0.965, just off white, which sets a highlighted row apart from the plain
// white ones.
const Color kFileTableHighlightColor = Color::white(246.0 / 255.0);

bool fileTableIsPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }
}  // namespace

// The list exists from the start, so visibleList can dereference it before any listing has
// arrived. Later listings change its contents and leave the pointer alone.
CFileTableViewController::CFileTableViewController()
    : CListTableViewController(kRowHeight), fileArray_(std::make_shared<FileList>()) {}

CFileTableViewController::~CFileTableViewController() {
    releaseMemory();
    // The indicator may sit in the navigation controller's view, which can outlive this browser,
    // so it has to be taken out by hand.
    if (loadingHUB_) loadingHUB_->removeFromSuperview();
    NotificationCenter::defaultCenter().removeObserver(this);
    // The waiting refresh is registered under its own token and not under this browser, so it is
    // cancelled by that token.
    if (transferRefresh_) RunLoop::main().cancelPreviousPerformRequests(transferRefresh_.get());
}

void CFileTableViewController::initViewController() {
    bars_.setSelectAllTitle(localized("Toolbar_Button_SelectAll_Key"));
    // Sets the mode again whatever it was, so a picker's mode has to be set after this call.
    controllerMode_ = kModeCloudPad;
}

// During a search without a result list this gives an empty list, not the whole folder. The
// reference points at live storage: fetch it again after anything that may relist the folder or
// change the search.
const CFileTableViewController::FileList& CFileTableViewController::visibleList() const {
    static const FileList empty;
    if (isSearching()) return searchResults() ? *searchResults() : empty;
    return *fileArray_;
}

// ---- operations of the subclasses ----

void CFileTableViewController::getFileList() {
    // An override has to call this version as well, or neither this flag nor the generation below
    // changes.
    firstTimeLoad_ = false;
    // A listing still being sorted is replaced by the one asked for now.
    ++listedGeneration_;
}
// The default fills the cell from the record of its row and needs no edit mode. A row past the end
// leaves the cell as it was handed in.
void CFileTableViewController::setupCellAtIndexPathWithMode(CFileTableCell& cell, const NSIndexPath& ip, bool) {
    const auto& list = visibleList();
    if (ip.row() < static_cast<int64_t>(list.size())) fillFileCell(cell, list[ip.row()]);
}
// The base versions of this and the next operations only drop delayed calls, such as the table
// reload that setEditingMode puts off by 0.2 seconds. An override that wants this has to call up.
void CFileTableViewController::listEnterFolderObjectAtIndexPath(const NSIndexPath&) { cancelDelayedCalls(); }
void CFileTableViewController::dumpObjectsToDwonload() { cancelDelayedCalls(); }
void CFileTableViewController::userRenameFileToNewFileName(const std::shared_ptr<CFileObject>&, const std::string&) {
    cancelDelayedCalls();
}
void CFileTableViewController::userNewFolderWithFileNewName(const std::string&) { cancelDelayedCalls(); }
void CFileTableViewController::userDeleteFiles(const FileList&) { cancelDelayedCalls(); }

void CFileTableViewController::uploadFileStart() {
    // The subclass has set the service, host and folder of the uploads; the
    // picker leads to the local screen that queues the files.
    auto picker = CServerPickViewController::initViewController();
    picker->setControllerMode(kModeUploadFrom);
    auto flow = CNavigationController::initWithRootViewControllerNavigationStyle(picker, 0);
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    // On the pad the framework's root view takes the flow in. A phone, or a run without the
    // framework, presents it full screen from this browser.
    if (!fileTableIsPhone() && framework) {
        framework->rootViewPresentViewControllerReserveDetailView(flow, false);
        return;
    }
    flow->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    presentViewController(flow, true);
}

void CFileTableViewController::uploadToEnd() {
    // The dialog has no cancel button; its one answer is what closes the flow.
    presentDialog("Alert_Title_Info_Key", "Alert_AddUpload_Key", std::nullopt, false,
                  [](CFileTableViewController& browser, const std::string&) { browser.leavePresentedFlow(); });
}

void CFileTableViewController::leavePresentedFlow() {
    std::weak_ptr<CFileTableViewController> weak =
        std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    // Taken before the dismissal, because afterwards the navigation controller has no presenting
    // controller left to ask. The block holds the presenter strongly and the browser weakly, so
    // nothing is asked if the browser is gone by then.
    auto presenter = occasionPresenter();
    dismissPresentedFlow(true, [weak, presenter] {
        if (auto s = weak.lock()) s->askForReviewOrAdvertisement(presenter);
    });
}

// ---- view life ----

void CFileTableViewController::loadView() {
    UITableViewController::loadView();
    CFileTableCell::registerInterfaceFile();
    CBlankCell::registerInterfaceFile();
}

void CFileTableViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    bars_.refreshNavButton();
    auto table = tableView();
    table->setSeparatorStyle(1);
    table->setAllowsSelection(true);
    table->setAllowsSelectionDuringEditing(true);

    auto self = std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    // The refresh control and the notification centre keep their blocks. A strong reference in the
    // control, which belongs to this browser's own table, would form a cycle and keep both alive.
    std::weak_ptr<CFileTableViewController> weak = self;
    auto refresh = std::make_shared<UIRefreshControl>();
    refresh->addAction([weak](UIControl&) {
        if (auto s = weak.lock()) s->refreshDataSource();
    }, UIControlEventValueChanged, this);
    table->setRefreshControl(refresh);

    installSearchBar(*table, localized("SearchBar_Title_Key"), std::static_pointer_cast<UISearchBarDelegate>(self));

    bars_.reloadToolBar();
    fileArray_->clear();
    NotificationCenter::defaultCenter().addObserver(
        weak, CTaskCenter::kTransferFinishedNotification, [weak](const Notification& note) {
            auto s = weak.lock();
            // The cast is unchecked, so this notification has to carry a CTaskObject or no object
            // at all.
            auto task = std::static_pointer_cast<CTaskObject>(note.object);
            if (s && task) s->transferDidFinish(*task);
        });
    // A change in the queue only gives a refresh that is already due another try; with
    // transferRefreshDue_ unset, scheduleTransferRefresh returns at once.
    NotificationCenter::defaultCenter().addObserver(
        weak, CTaskCenter::kTaskQueueRefreshedNotification, [weak](const Notification&) {
            if (auto s = weak.lock()) s->scheduleTransferRefresh();
        });

    // Only the phone has an indicator of its own, and it has to exist before showLoadingView
    // below, which shows nothing on a phone without it. On the pad loadingHUB_ stays empty.
    if (fileTableIsPhone()) {
        loadingHUB_ = std::make_shared<ProgressHUD>(loadingIndicatorHost());
        loadingHUB_->setLabelText(localized("HUD_Title_Key"));
    }

    showLoadingView(localized("HUD_Title_Key"));
    getFileList();
    bars_.checkToolBarSelectAllStatus();
    // Has to follow getFileList, which clears the flag. While it is set, a blank cell has no text,
    // so a folder is not called empty before its first listing is in.
    firstTimeLoad_ = true;
    // The phone's browsers carry the collapsible banner of their own.
    auto app = CAppDelegate::sharedAppDelegate();
    if (fileTableIsPhone() && app && app->adsProvider() == 0) app->loadBrowserBanner();
}

void CFileTableViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->useToolbarBanner();
        if (fileTableIsPhone()) nav->showProgressView();
    }
    if (bars_.toolBarControl()) bars_.reloadToolBar();
    // A listing may have gone on while the browser was covered; its indicator was hidden by
    // viewWillDisappear and comes back here with the kept text.
    if (loading_) showLoadingView(loadingText_);
}

void CFileTableViewController::viewWillDisappear(bool animated) {
    UITableViewController::viewWillDisappear(animated);
    if (!loading_) return;
    // Only the indicator goes. loading_ and loadingText_ stay as they are, because the listing
    // itself is not stopped.
    CLoadingIndicator::hide(loadingHUB_, false);
}

void CFileTableViewController::viewDidAppear(bool animated) {
    CListTableViewController::viewDidAppear(animated);
    if (animated) tableView()->flashScrollIndicators();
    // A refresh that fell due while the browser was off screen was held back and gets its turn
    // here.
    scheduleTransferRefresh();
    adjustFrameForIAD();
    bars_.checkToolBarSelectAllStatus();
}

// ---- listing and loading ----

struct CFileTableViewController::SortOffMainSetting : platform::OwnedSetting<size_t> {
    // The smallest listing that is handed to CListingSorter: with the default, 9999 entries are
    // sorted on the spot and 10000 go to the sorter.
    SortOffMainSetting() : OwnedSetting(10000) {}
};

size_t CFileTableViewController::sortOffMainFrom() {
    return platform::InstanceOwner::shared<SortOffMainSetting>()->get();
}

// Counts from the next call of setListedFilesThen. With 0 even an empty listing goes to the
// sorter, as the test there is size < entries.
void CFileTableViewController::setSortOffMainFrom(size_t entries) {
    platform::InstanceOwner::shared<SortOffMainSetting>()->set(entries);
}

void CFileTableViewController::setListedFilesThen(FileList files,
                                                  std::function<void(CFileTableViewController&)> then) {
    // This number is the listing's ticket. Each later getFileList, setListedFiles or
    // setListedFilesThen raises the counter, and a sort that comes back with an old ticket is
    // dropped together with its follow-up call. For example, a listing takes ticket 5, a refresh
    // raises the counter to 6, and the result of 5 is ignored.
    const uint64_t generation = ++listedGeneration_;
    if (files.size() < sortOffMainFrom()) {
        // Small listings take the direct way: the records are in place and the follow-up call has
        // run before this method returns.
        setListedFiles(files);
        if (then) then(*this);
        return;
    }
    std::weak_ptr<CFileTableViewController> weak =
        std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    // Read once and sent along, so that the result can be compared with the setting in force when
    // it comes back.
    const int64_t method = Utils::getSortMethod();
    CListingSorter::sharedSorter().sortThen(
        std::move(files), method, [weak, generation, method, then = std::move(then)](FileList sorted) {
            auto self = weak.lock();
            if (!self || self->listedGeneration_ != generation) return;
            if (Utils::getSortMethod() == method) {
                // The same steps as in setListedFiles without a second sort. The new records go in
                // first, because forgetListedUploadFolders reads fileArray_ and a running search
                // has to filter the new ones. The old records go to the local list and are let go
                // with it.
                self->fileArray_->swap(sorted);
                self->forgetListedUploadFolders();
                if (self->isSearching()) self->filterSearchResults();
            } else {
                // The sort setting changed meanwhile: sorted by the new one.
                self->setListedFiles(sorted);
            }
            if (then) then(*self);
        });
}

void CFileTableViewController::setListedFiles(const FileList& files) {
    // Makes a sort that is still under way out of date, so an older listing cannot replace this
    // one later.
    ++listedGeneration_;
    auto sorted = Utils::sortFileArray(files);
    fileArray_->assign(sorted.begin(), sorted.end());
    forgetListedUploadFolders();
    // Rows and the visible list agree: an active search filters the new
    // records at once.
    if (isSearching()) filterSearchResults();
}

// Ends both kinds of waiting, the indicator of showLoadingView and the pull-down refresh of
// startLoading. New records have to be in place before the call, since stopLoading reloads the
// table from them.
void CFileTableViewController::stopFileListLoading() {
    hiddenLoadingView();
    stopLoading();
}

std::shared_ptr<UIView> CFileTableViewController::loadingIndicatorHost() {
    auto nav = navigationController();
    return nav ? nav->view() : view();
}

void CFileTableViewController::showLoadingView(const std::string& text) {
    // Noted before anything can return early, so viewWillAppear can show the indicator later even
    // if it cannot be shown now.
    loading_ = true;
    loadingText_ = text;
    // The phone's indicator keeps the text it was given at loading. It goes
    // over the navigation controller this level is in when it shows (a
    // first level is loaded before it is put into one), above all else.
    if (fileTableIsPhone()) {
        if (!loadingHUB_) return;
        auto host = loadingIndicatorHost();
        // The frame is taken over only when the indicator moves to another host, while adding it
        // is repeated on every call to keep it on top.
        if (loadingHUB_->superviewPointer() != host.get()) loadingHUB_->setFrame(host->bounds());
        host->addSubview(loadingHUB_);
        loadingHUB_->show(true);
        return;
    }
    CLoadingIndicator::show(nullptr, text.empty() ? localized("HUD_Title_Key") : text, true);
}

void CFileTableViewController::hiddenLoadingView() {
    loading_ = false;
    CLoadingIndicator::hide(loadingHUB_, true);
}

bool CFileTableViewController::isLoadingViewShown() const {
    if (fileTableIsPhone()) return loadingHUB_ && loadingHUB_->isShowing();
    // The pad's indicator belongs to the framework, not to this browser. Without a delegate, a
    // framework or its loading view, the answer is no.
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto framework = delegate ? delegate->cframework() : nullptr;
    return framework && framework->fullLoadingView() && framework->fullLoadingView()->isShowing();
}

void CFileTableViewController::startLoading() {
    auto table = tableView();
    if (auto refresh = table->refreshControl()) refresh->beginRefreshing();
    // The table takes no touches until stopLoading, so every listing begun here has to end there,
    // a failed one too.
    table->setUserInteractionEnabled(false);
    getFileList();
}

void CFileTableViewController::stopLoading() {
    // Marks live on the records, so the bars have to be brought in line once a listing has
    // exchanged them.
    bars_.followMarks();
    auto table = tableView();
    if (auto refresh = table->refreshControl()) refresh->endRefreshing();
    table->setUserInteractionEnabled(true);
    table->reloadData();
}

void CFileTableViewController::refreshDataSource() { startLoading(); }

// By default no transfer concerns the folder on show, and transferDidFinish then does nothing. A
// subclass that wants refreshes returns the entry's name here and whether the file went directly
// into this folder.
std::optional<CFileTableViewController::ShownEntry> CFileTableViewController::shownEntryOfTransfer(
    const CTaskObject&) const {
    return std::nullopt;
}

bool CFileTableViewController::isOnScreen() const {
    // The view is checked first, so asking does not depend on a table that was never loaded. A
    // browser still on its way in or out does not count as on screen.
    return isViewLoaded() && appearanceState() == AppearanceState::Appeared;
}

void CFileTableViewController::transferDidFinish(const CTaskObject& task) {
    if (!isViewLoaded()) return;
    // Without an entry the transfer went elsewhere. A direct entry always makes a refresh due,
    // even if a record of that name is listed, since the file may have replaced it.
    const auto entry = shownEntryOfTransfer(task);
    if (!entry) return;
    if (!entry->direct) {
        // A file put into a sub-folder changes this folder only when the
        // sub-folder is new here, and then once.
        const auto& listed = *fileArray_;
        const bool shown = std::any_of(listed.begin(), listed.end(), [&](const std::shared_ptr<CFileObject>& file) {
            return file && file->stringFileName() == entry->name;
        });
        // If a.jpg and b.jpg both go into a new sub-folder photos, the first to finish puts photos
        // into the set and makes a refresh due. The second finds the name there, insert reports
        // false, and nothing more happens.
        if (shown || !foldersListedForUploads_.insert(entry->name).second) return;
    }
    transferRefreshDue_ = true;
    scheduleTransferRefresh();
}

void CFileTableViewController::scheduleTransferRefresh() {
    // Three conditions: something has to be due, no refresh may be waiting already, and the
    // browser has to be on screen. If one fails, transferRefreshDue_ keeps its value for the next
    // try.
    if (!transferRefreshDue_ || transferRefresh_ || !isOnScreen()) return;
    // The token has two uses: the delayed call is registered under it, and as long as it is set no
    // second call is scheduled. Transfers that finish within the same 0.3 seconds thus share one
    // listing.
    transferRefresh_ = std::make_shared<int>(0);
    std::weak_ptr<CFileTableViewController> weak =
        std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    RunLoop::main().performAfterDelay(transferRefresh_, 0.3, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Reset before the checks, so that a later event can schedule again whichever way this
        // call ends.
        self->transferRefresh_.reset();
        // Off screen it waits for the browser to appear again; while uploads
        // into the folder go on, for the next one to end (or the queue to
        // change, when one fails).
        if (!self->isOnScreen() || self->hasUnsettledTransfersIntoShownFolder()) return;
        self->transferRefreshDue_ = false;
        // Marks would be lost with the old records.
        if (!self->tableView()->isEditing()) self->refreshDataSource();
    });
}

// Once a folder is listed, transferDidFinish finds it in fileArray_ and no longer needs its name
// in the set. If the folder disappears later and files go into it again, it counts as new once
// more.
void CFileTableViewController::forgetListedUploadFolders() {
    for (const auto& file : *fileArray_) {
        if (file && file->stringFileName()) foldersListedForUploads_.erase(*file->stringFileName());
    }
}

void CFileTableViewController::scrollForFileCell(const std::shared_ptr<CFileObject>& file) {
    const auto& list = visibleList();
    // Looks for the very same record object, not for an equal name; after a new listing an old
    // record may no longer be found.
    auto it = std::find(list.begin(), list.end(), file);
    if (it == list.end()) return;
    auto table = tableView();
    NSIndexPath ip(0, it - list.begin());
    // The table may not have been reloaded since the list changed, and scrolling to a row it does
    // not have yet must not happen.
    if (ip.row() >= table->numberOfRowsInSection(0)) return;
    table->scrollToRowAtIndexPath(ip, UITableViewScrollPosition::Middle, true);
}

void CFileTableViewController::reloadTableView() { tableView()->reloadData(); }

std::string CFileTableViewController::searchedName(const CFileObject& file) const {
    return file.stringFileName().value_or("");
}

// ---- navigation bar and toolbar ----

int64_t CFileTableViewController::selectedCount(bool* anyFolder) const {
    // Counts among the rows on show. anyFolder may be null when only the number matters, as in
    // renameFile.
    return CFileMarks::count(visibleList(), anyFolder);
}

void CFileTableViewController::adjustFrameForIAD() {
    if (auto table = tableView()) adjustTableView(*table);
}

void CFileTableViewController::adjustTableView(UITableView& table) {
    const auto toolbarControl = bars_.toolBarControl();
    // The toolbar counts with its 50 points only while it is actually placed in a view.
    const double toolbar = toolbarControl && toolbarControl->superviewPointer() ? 50.0 : 0.0;
    // The framework places no banner of its own, so only the toolbar and, on
    // a phone, the thin progress bar without its text strip take room at the
    // bottom; the browsers' banner sits above them, and above the text strip
    // with its bar while it shows, which takes a tap.
    double progress = 0.0;
    if (fileTableIsPhone()) {
        if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
            nav->showProgressViewAtBottomMargin(toolbar);
            if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) progress = 2.5;
            double strip = 0.0;
            if (nav->isShowingProgressTextView()) {
                strip = nav->progressTextView()->frame().height();
                if (nav->isShowingProgressView()) strip += nav->progressBarView()->frame().height();
            }
            auto app = CAppDelegate::sharedAppDelegate();
            if (app && app->adsProvider() == 0) app->placeBrowserBanner(nav->view(), toolbar + progress + strip);
        }
    }
    // New insets would shift the content under a moving finger or a gliding list, so they wait for
    // a later call. The progress view and the banner have been placed by now.
    if (table.isDragging() || table.isDecelerating()) return;
    const double bottom = toolbar + progress;
    // The top inset is carried over, since only the room at the bottom is worked out here.
    EdgeInsets inset = table.contentInset();
    table.setContentInset(EdgeInsets{inset.top, 0, bottom, 0});
    table.setScrollIndicatorInsets(EdgeInsets{inset.top, 0, bottom, 0});
}

// ---- buttons ----

void CFileTableViewController::dismissPresentedFlow(bool keepDetail, std::function<void()> completion) {
    // keepDetail matters only on the pad with a framework. There, and when nothing is presented,
    // the completion runs before this method returns; on the other ways it is passed on to the
    // dismissal. Callers should not count on either timing.
    auto nav = navigationController();
    auto app = CAppDelegate::sharedAppDelegate();
    if (auto framework = app ? app->cframework() : nullptr) {
        if (fileTableIsPhone()) {
            framework->rootViewDissmisPresentedViewController(nav, std::move(completion));
            return;
        }
        // The pad's centre pane closes at once, with no platform dismissal.
        framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(keepDetail);
        if (completion) completion();
        return;
    }
    // Without the application's framework (a browser shown on its own).
    std::shared_ptr<UIViewController> presented = nav ? std::static_pointer_cast<UIViewController>(nav)
                                                       : shared_from_this();
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true, std::move(completion));
    else if (completion) completion();
}

// Picks a controller that is still there after the flow has closed: the one that presented the
// navigation controller, or this browser if it was not presented.
std::shared_ptr<UIViewController> CFileTableViewController::occasionPresenter() {
    auto nav = navigationController();
    if (nav) {
        if (auto presenting = nav->presentingViewController()) return presenting;
    }
    return shared_from_this();
}

void CFileTableViewController::closeButtonClicked() {
    cancelFileListLoading();
    dismissPresentedFlow(false);
}

void CFileTableViewController::setEditingMode(bool editing) {
    // Marks are dropped on the way in and on the way out, so no selection carries over between the
    // modes. It comes before followMarks, which would otherwise see the old ones.
    CFileMarks::clear(visibleList());
    tableView()->setEditing(editing, false);
    bars_.refreshNavButton();
    bars_.reloadToolBar();
    bars_.followMarks();
    // Cells choose between their edit and default layouts when they are built, so the rows have to
    // be loaded again. The reload is a delayed call and is dropped if cancelDelayedCalls comes
    // first.
    performAfterDelay(0.2, [](CFileTableViewController& self) { self.reloadTableView(); });
}

void CFileTableViewController::editButtonClicked() { setEditingMode(true); }
void CFileTableViewController::doneButtonClicked() { setEditingMode(false); }
void CFileTableViewController::selectAllButtonClicked() { selectAllFiles(); }

void CFileTableViewController::selectAllFiles() {
    CFileMarks::toggleAll(visibleList());
    bars_.followMarks();
    reloadTableView();
}

void CFileTableViewController::cellClicked(const std::shared_ptr<UIView>& button) { fileSelected(button); }

void CFileTableViewController::fileSelected(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    // The row is found from the place of the tapped view, not from a stored index, so a reused
    // cell acts for the row it shows now. A view outside the rows, or a row past the end of the
    // list, is ignored.
    const auto ip = rowHolding(*view);
    auto table = tableView();
    const auto& list = visibleList();
    if (!ip || ip->row() >= static_cast<int64_t>(list.size())) return;
    // The highlight stays; every row is redrawn, also when a folder outside
    // edit mode kept its mark.
    CFileMarks::toggle(*list[ip->row()], table->isEditing(), false);
    table->reloadData();
    bars_.followMarks();
}

void CFileTableViewController::didItemClicked(CToolBarItem& item) { didItemClicked(static_cast<int64_t>(item.itemTag())); }

void CFileTableViewController::didItemClicked(int64_t tag) {
    switch (tag) {
    case kTagUpload:
        // In kModeUploadTo this browser is itself part of a presented flow, and the button ends
        // that flow. In the other modes it opens the picker for a new upload.
        if (controllerMode_ == kModeUploadTo) uploadToEnd();
        else uploadFileStart();
        break;
    case kTagDownload: downloadFileStart(); break;
    case kTagNewFolder: newFolder(); break;
    case kTagDelete: deleteFile(); break;
    case kTagRename: renameFile(); break;
    case kTagSelectAll: selectAllFiles(); break;
    default: break;
    }
}

// ---- table ----

int64_t CFileTableViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    return static_cast<int64_t>(visibleList().size());
}

std::shared_ptr<UITableViewCell> CFileTableViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          const NSIndexPath& ip) {
    const auto& list = visibleList();
    // A row without a record gets the blank cell instead of a read past the end. The cell comes
    // from the reuse queue, else from the interface file, else it is created plainly, so the table
    // gets a cell in any case; file cells below follow the same order.
    if (list.empty() || ip.row() >= static_cast<int64_t>(list.size())) {
        auto blank = std::dynamic_pointer_cast<CBlankCell>(table.dequeueReusableCellWithIdentifier(CBlankCell::kReuseIdentifier));
        if (!blank) blank = InterfaceFile::firstObjectOfClass<CBlankCell>(CBlankCell::kInterfaceFile, this);
        if (!blank) blank = std::make_shared<CBlankCell>();
        blank->titleLabel()->setText(firstTimeLoad_ ? "" : localized("File_Cell_EmptyFolder_Key"));
        return blank;
    }
    auto cell = std::dynamic_pointer_cast<CFileTableCell>(
        table.dequeueReusableCellWithIdentifier(CFileTableCell::kReuseIdentifier));
    // Done once for a new cell; a reused one brings these settings along.
    if (!cell) {
        cell = InterfaceFile::firstObjectOfClass<CFileTableCell>(CFileTableCell::kInterfaceFile, this);
        if (!cell) cell = std::make_shared<CFileTableCell>();
        // The name shows in the scrolling label; a tap on it is a tap on the row.
        cell->fileNameLabel()->setHidden(true);
        auto scroll = cell->fileNameScrollLable();
        scroll->setHidden(false);
        scroll->setFont(cell->fileNameLabel()->font());
        scroll->setTextColor(Color::blackColor());
        scroll->titleLabel()->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
        scroll->setBackgroundColor(Color::clearColor());
        scroll->setLableDelegate(std::static_pointer_cast<CScrollLabelDelegate>(cell));
    }
    // Hidden before the set-up, which may show it again. Otherwise a reused cell could keep the
    // picture of its former row.
    cell->thumbnailImage()->setHidden(true);
    const bool editing = table.isEditing();
    setupCellAtIndexPathWithMode(*cell, ip, editing);
    if (editing) cell->editLayout();
    else cell->defaultLayout();
    if (list[ip.row()]->checkFileFlag(CFileObject::kFlagFolder)) {
        cell->fileSizeLabel()->setHidden(true);
        // Outside edit mode a folder shows its arrow. In edit mode the arrow goes, except in these
        // two picker modes, where it stays.
        const bool pickerMode = controllerMode_ == kModeUploadTo || controllerMode_ == kModeDownloadFrom;
        cell->arrowImage()->setHidden(editing && !pickerMode);
    } else {
        cell->fileSizeLabel()->setHidden(false);
        cell->arrowImage()->setHidden(true);
    }
    return cell;
}

void CFileTableViewController::tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell& row,
                                                                         const NSIndexPath& ip) {
    // The blank cell fails this cast and keeps its own look.
    auto* cell = dynamic_cast<CFileTableCell*>(&row);
    const auto& list = visibleList();
    if (!cell || ip.row() >= static_cast<int64_t>(list.size())) return;
    const auto& file = list[ip.row()];
    cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
    cell->fileNameScrollLable()->setHidden(false);
    cell->fileNameLabel()->setHidden(true);
    cell->arrowImage()->setImage(UIImage::imageNamed("cell_arrow_indicator"));
    cell->lineImage()->setImage(UIImage::imageNamed("cell_bottom_line"));
    // Mark and background are read from the record each time a row is about to show, as a reused
    // cell still carries those of another row. Reloading the table is therefore enough to make
    // changed flags visible.
    cell->selectImage()->setImage(
        UIImage::imageNamed(file->checkFileFlag(CFileObject::kFlagSelected) ? "cell_selected" : "cell_select"));
    cell->setBackgroundColor(file->checkFileFlag(CFileObject::kFlagHighlighted) ? kFileTableHighlightColor : Color::whiteColor());
}

void CFileTableViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    const auto& list = visibleList();
    if (list.empty() || ip.row() >= static_cast<int64_t>(list.size())) return;
    // Entering a folder can lead to this browser being released or its list exchanged; these two
    // references keep the browser and the record alive until the method ends.
    auto keep = shared_from_this();
    auto file = list[ip.row()];
    // One highlight at a time: it is taken from all rows on show before the tapped one gets it.
    for (const auto& other : list) other->removeFileFlag(CFileObject::kFlagHighlighted);
    file->addFileFlag(CFileObject::kFlagHighlighted);
    // A folder is entered outside edit mode, and in kModeDownloadFrom also within it. In edit mode
    // of the other modes a tap marks the folder, and a tap on a file toggles its mark in any mode.
    if (file->checkFileFlag(CFileObject::kFlagFolder) && (!table.isEditing() || controllerMode_ == kModeDownloadFrom)) {
        listEnterFolderObjectAtIndexPath(ip);
    } else if (auto cell = std::dynamic_pointer_cast<CFileTableCell>(table.cellForRowAtIndexPath(ip))) {
        // fileSelected finds the row through a view inside it, so the cell's own button stands in
        // for the tap. It reloads the table itself, hence the return.
        fileSelected(cell->selectButton());
        return;
    }
    table.reloadData();
}

UITableViewCellEditingStyle CFileTableViewController::tableViewEditingStyleForRowAtIndexPath(UITableView& table,
                                                                                             const NSIndexPath&) {
    // Outside edit mode a row offers deletion by a swipe. In edit mode it offers none, since rows
    // are marked there and deleted through the toolbar.
    return table.isEditing() ? UITableViewCellEditingStyle::None : UITableViewCellEditingStyle::Delete;
}

void CFileTableViewController::tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table,
                                                                            UITableViewCellEditingStyle style,
                                                                            const NSIndexPath& ip) {
    const auto& list = visibleList();
    if (style != UITableViewCellEditingStyle::Delete || table.isEditing() ||
        ip.row() >= static_cast<int64_t>(list.size())) {
        return;
    }
    // Nothing leaves the list here: the row stays until the question is answered and
    // userDeleteFiles has done its work.
    askToDelete({list[ip.row()]});
}

// ---- file operations ----

void CFileTableViewController::presentDialog(const std::optional<std::string>& titleKey,
                                             const std::string& messageKey,
                                             const std::optional<std::string>& fieldText, bool withCancel,
                                             DialogAnswer onOK) {
    // Stays empty for a dialog that only informs. Otherwise it holds the browser weakly, so an
    // answer given after the browser is gone has no effect. Callers pass nullopt as fieldText when
    // no text is to be typed, and a string, even an empty one, when it is.
    std::function<void(const std::string&)> answer;
    if (onOK) {
        std::weak_ptr<CFileTableViewController> weak =
            std::static_pointer_cast<CFileTableViewController>(shared_from_this());
        answer = [weak, onOK = std::move(onOK)](const std::string& text) {
            if (auto self = weak.lock()) onOK(*self, text);
        };
    }
    if (!presentViewController(CTextDialog::make(titleKey, messageKey, fieldText, withCancel, std::move(answer)), true))
        UILog::warn("a browser dialog could not be shown");
}

void CFileTableViewController::renameFile() {
    // Exactly one mark is needed. The count and getSelectedFiles both read visibleList, so front()
    // exists after this check.
    if (selectedCount(nullptr) != 1) return;
    askNewName("Alert_Message_ReNameFile_Key", *getSelectedFiles().front());
}

// Used for the first question and, by rename, to ask again with the reason of a refusal. The field
// then starts from the file's present name, not from the refused text.
void CFileTableViewController::askNewName(const std::string& messageKey, const CFileObject& file) {
    presentDialog(std::nullopt, messageKey, file.stringFileName().value_or(""), true,
                  [](CFileTableViewController& browser, const std::string& text) { browser.rename(text); });
}

void CFileTableViewController::rename(const std::string& name) {
    // The selection is read again when the answer arrives, as it may have changed while the dialog
    // was open; with no mark left the rename is dropped.
    auto selected = getSelectedFiles();
    if (selected.empty()) return;
    auto file = selected.front();
    std::optional<std::string> refusal;
    // The new name is checked against the whole folder: a record that a
    // search hides still holds its name on the server.
    for (const auto& other : *fileArray_) {
        // The file's own record takes part in the comparison, so leaving the name unchanged is
        // refused as already existing.
        if (other->stringFileName() == name) {
            refusal = "Alert_Message_RenameAlreadyExists_Key";
            break;
        }
    }
    // A slash would turn the name into a path. An unnamed result is refused with the same message.
    if (!refusal && (name.empty() || name.find('/') != std::string::npos)) refusal = "Alert_Message_CorrectName_Key";
    if (refusal) {
        askNewName(*refusal, *file);
        return;
    }
    // Nothing on this path takes the indicator down again; that falls to the operation called
    // next, on failure as well.
    showLoadingView(localized("HUD_Title_Key"));
    userRenameFileToNewFileName(file, name);
}

void CFileTableViewController::newFolder() { askFolderName("Alert_Message_NewFolder_Key", std::string()); }

void CFileTableViewController::askFolderName(const std::string& messageKey, const std::string& shown) {
    presentDialog("Alert_Title_Info_Key", messageKey, shown, true,
                  [](CFileTableViewController& browser, const std::string& text) { browser.addNewFolder(text); });
}

void CFileTableViewController::addNewFolder(const std::string& typed) {
    // Blanks and tabs are cut at both ends and kept inside: two blanks, My docs, a blank and a tab
    // give first = 2 and last = 8, hence 8 - 2 + 1 = 7 characters, My docs. Input of blanks alone
    // becomes empty and is refused below.
    const size_t first = typed.find_first_not_of(" \t");
    const std::string name =
        first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    if (name.empty() || name.find('/') != std::string::npos) {
        askFolderName("Alert_Message_CorrectName_Key", std::string());
        return;
    }
    // Against the whole folder, as for a rename.
    for (const auto& other : *fileArray_) {
        // Only folders are compared here, unlike in rename, so a file of the same name does not
        // lead to a refusal. The refused name is put back into the field for the user to change.
        if (other->checkFileFlag(CFileObject::kFlagFolder) && other->stringFileName() == name) {
            askFolderName("Alert_Message_RenameAlreadyExists_Key", name);
            return;
        }
    }
    showLoadingView(localized("HUD_Title_Key"));
    userNewFolderWithFileNewName(name);
}

CFileTableViewController::FileList CFileTableViewController::getSelectedFiles() const {
    return CFileMarks::marked(visibleList());
}

void CFileTableViewController::deleteFile() {
    auto selection = getSelectedFiles();
    if (selection.empty()) {
        presentDialog("Alert_Title_Info_Key", "Alert_Message_UnselectDelete_Key", std::nullopt, false);
        return;
    }
    askToDelete(selection);
}

// Asked by both the toolbar and the swipe. The answer carries its own copy of the list, so the
// records confirmed are the ones deleted even if marks or listing change while the dialog is open.
void CFileTableViewController::askToDelete(const FileList& files) {
    presentDialog("Alert_Title_Info_Key", "Alert_Message_DeleteFiles_Key", std::nullopt, true,
                  [files](CFileTableViewController& browser, const std::string&) {
                      browser.showLoadingView(localized("HUD_Title_Key"));
                      browser.userDeleteFiles(files);
                  });
}

void CFileTableViewController::downloadFileStart() {
    bool folder = false;
    const int64_t n = selectedCount(&folder);
    if (n == 0) {
        presentDialog("Alert_Title_Info_Key", "Alert_Message_UnselectDownload_Key", std::nullopt, false);
        return;
    }
    // A single marked folder refuses the whole download, marked files included.
    if (folder) {
        presentDialog("Alert_Title_Info_Key", "Alert_DownloadDir_Error_Key", std::nullopt, false);
        return;
    }
    // The files are handed over before the dialog appears, which only reports it. The marks have
    // to last until then, because queueSelectedFiles finds its files by them; they are cleared
    // when the dialog is answered.
    dumpObjectsToDwonload();
    presentDialog("Alert_Title_Info_Key", "Alert_AddDownload_Key", std::nullopt, false,
                  [](CFileTableViewController& browser, const std::string&) {
                      // As a picker the browser has done its job and closes its flow. Otherwise it
                      // stays open and only drops the marks.
                      if (browser.controllerMode_ == kModeDownloadFrom) {
                          browser.leavePresentedFlow();
                          return;
                      }
                      CFileMarks::clear(browser.visibleList());
                      browser.bars_.followMarks();
                      browser.reloadTableView();
                      browser.askForReviewOrAdvertisement(
                          std::static_pointer_cast<CFileTableViewController>(browser.shared_from_this()));
                  });
}

void CFileTableViewController::fillFileCell(CFileTableCell& cell, const std::shared_ptr<CFileObject>& file) {
    std::weak_ptr<CFileTableViewController> weak =
        std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    // The cell belongs to this browser's table, so its tap handler holds the browser weakly to
    // avoid a cycle.
    cell.showFile(file, [weak](const std::shared_ptr<UIView>& button) {
        if (auto self = weak.lock()) self->cellClicked(button);
    });
}

void CFileTableViewController::queueSelectedFiles() {
    auto& center = *CTaskCenter::sharedTaskCenter();
    center.cleanupTempFileInFileQueue();
    // Files join the queue in the sorted order of the folder, not in the order they were marked,
    // and a marked folder is passed over.
    for (const auto& file : *fileArray_) {
        if (file->checkFileFlag(CFileObject::kFlagSelected) && !file->checkFileFlag(CFileObject::kFlagFolder)) center.addFileObjToFileQueue(file);
    }
}

// For overrides of dumpObjectsToDwonload to build on. The files, the mode and the local path have
// to be set before dumpTaskObjects, which comes last.
void CFileTableViewController::queueDownloads(uint64_t mode) {
    queueSelectedFiles();
    auto& center = *CTaskCenter::sharedTaskCenter();
    center.setupTaskMode(mode);
    // In kModeDownloadFrom the target is left as the task centre has it, so it has to be set
    // before this browser queues anything.
    if (controllerMode_ != kModeDownloadFrom) center.setupTaskLocalPath(Container::documentsPath());
    center.dumpTaskObjects();
}

void CFileTableViewController::askForReviewOrAdvertisement(const std::shared_ptr<UIViewController>& presenter) {
    if (auto app = CAppDelegate::sharedAppDelegate()) app->askForReviewOrFulliAd(presenter);
}

// ---- delayed calls ----

void CFileTableViewController::performAfterDelay(double seconds,
                                                 std::function<void(CFileTableViewController&)> call) {
    auto self = std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    std::weak_ptr<CFileTableViewController> weak = self;
    // Registered under the browser itself, which lets cancelDelayedCalls remove all such calls
    // together.
    RunLoop::main().performAfterDelay(self, seconds, [weak, call = std::move(call)] {
        if (auto s = weak.lock()) call(*s);
    });
}

// Reaches only calls registered under this browser. A waiting transfer refresh has its own token
// and goes on.
void CFileTableViewController::cancelDelayedCalls() { RunLoop::main().cancelPreviousPerformRequests(this); }
