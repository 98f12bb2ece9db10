/*
 * Shows one local folder as a table and drives browsing, marking, searching and opening its
 * entries. A scan is prepared on the main thread, run on a worker and handed back to the main
 * thread, where its list replaces the old one, an active search is run again and highlight,
 * scrolling and a pending open request are settled. Table callbacks read the current list: the
 * search results while searching, the folder's list otherwise. Tapping a folder pushes another
 * browser in the same mode with its path already set; a file goes to a viewer. Transfers and file
 * operations are passed to helpers that work on this browser's state.
 */
#include "local/CLocalFileViewController.h"

#include <algorithm>

#include "core/CFileObject.h"
#include "core/CFileUtils.h"
#include "core/ProtectedLocalNames.h"
#include "core/Utils.h"
#include "local/LocalHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertAction.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIRefreshControl.h"
#include "remote/CBlankCell.h"
#include "remote/CFileTableCell.h"
#include "remote/CTaskTabVarViewController.h"
#include "shell/CAppDelegate.h"
#include "shell/CFileMarks.h"
#include "shell/CTextDialog.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLoadingIndicator.h"
#include "shell/CSettingViewController.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"

using namespace platform;

namespace {
// 246 / 255 is about 0.965 of full white, a light grey that sets the highlighted row apart from
// the white ones.
const Color kLocalHighlightColor = Color::white(246.0 / 255.0);
constexpr const char* kEmptyCellIdentifier = "EmptyCell";
constexpr const char* kFileCellIdentifier = "FileTableCell";

bool localIsPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }

// Null when there is no application delegate or it has no frame. Callers test the result and then
// fall back or do nothing.
std::shared_ptr<CFrameworkViewController> localFramework() {
    auto app = CAppDelegate::sharedAppDelegate();
    return app ? app->cframework() : nullptr;
}
}  // namespace

std::shared_ptr<CLocalFileViewController> CLocalFileViewController::initViewController() {
    return std::make_shared<CLocalFileViewController>();
}

// The list starts empty rather than null, because currentList and the table callbacks dereference
// it without a test.
CLocalFileViewController::CLocalFileViewController()
    : CListTableViewController(kRowHeight),
      CListSearch({.filterWhenBegun = true, .hideCancelWhenCancelled = false}),
      fileArray_(std::make_shared<FileList>()) {}

CLocalFileViewController::~CLocalFileViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // Cancelled by the address of the token the delayed call was scheduled under.
    if (downloadRescan_) RunLoop::main().cancelPreviousPerformRequests(downloadRescan_.get());
    // The spinner was added to the navigation controller's view when there was one. That view
    // outlives this browser, so the spinner would stay on screen if it were not removed here.
    if (loadingHUB_) loadingHUB_->removeFromSuperview();
}

bool CLocalFileViewController::isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir,
                                                                        bool isInRoot) {
    // The scan leaves out each entry for which this is true. The key folder and the trash are
    // handed to the shared check as extra names.
    return ProtectedLocalNames::isProtectedFileOnLocalFilesIsDirIsInRoot(name, isDir, isInRoot,
                                                                         {".KeyFiles", ".Trash"});
}

std::shared_ptr<CLocalFileViewController> CLocalFileViewController::self() {
    return std::static_pointer_cast<CLocalFileViewController>(shared_from_this());
}

const CLocalFileViewController::FileList& CLocalFileViewController::currentList() const {
    // The result refers to whichever list is live and goes stale when that list is replaced. Fetch
    // it again after a scan is installed or the search text changes, as stopLoading does. Table
    // row numbers index this list.
    return isSearching() ? *searchResults() : *fileArray_;
}

bool CLocalFileViewController::isPickerMode() const {
    return isPickerFlow(controllerMode_);
}

// ---- view life ----

void CLocalFileViewController::loadView() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    UITableViewController::loadView();
    CFileTableCell::registerInterfaceFile();
    CBlankCell::registerInterfaceFile();
}

void CLocalFileViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    UITableViewController::viewDidLoad();
    // While this is set, the blank row carries no text, so a folder that has not been scanned is
    // not called empty. startLoading clears it.
    loadFirstTime_ = true;
    auto nav = navigation();
    if (nav) {
        nav->navigationBar()->setTranslucent(true);
        nav->navigationBar()->setTintColor(Color::whiteColor());
    }
    // The close button belongs to this browser's own navigation item, so a strong pointer in its
    // handler would form a cycle that keeps the browser alive. The notification handlers below
    // share the weak pointer.
    auto weak = std::weak_ptr<CLocalFileViewController>(self());
    auto item = navigationItem();
    // Browsers in a picker or move-to flow get a close button in place of the edit button. The
    // move-to flow has no toolbar configured here.
    if (isPickerMode() || controllerMode_ == kModeMoveTo) {
        auto close = UIBarButtonItem::itemWithImage(UIImage::imageNamed("close"), UIBarButtonItemStyle::Plain,
                                                    [weak](UIBarButtonItem&) {
                                                        if (auto s = weak.lock()) s->closeBtnClicked();
                                                    });
        item->setRightBarButtonItem(close);
        CCustomButtons::setBackButtonOnCurrentViewController(self());
        if (isPickerMode()) bars_.configureEditModeToolbar();
    } else {
        CCustomButtons::setBackButtonOnCurrentViewController(self());
        bars_.showEditButton();
        bars_.configureNormalToolbar();
    }

    auto table = tableView();
    installPullToRefresh();

    installSearchBar(*table, localized("SearchBar_Title_Key"), std::static_pointer_cast<UISearchBarDelegate>(self()));
    table->setSeparatorStyle(1);
    table->setAllowsSelection(true);
    // Taps have to reach the select handler in editing mode as well: it marks a folder there, or
    // opens it in the upload-from picker.
    table->setAllowsSelectionDuringEditing(true);
    // An empty list is what makes viewDidAppear start the first scan.
    fileArray_->clear();
    clearSearchResults();

    // Only the phone gets a spinner of its own, laid over the whole navigation view when there is
    // one. On the pad loadingHUB_ stays null, and the loading methods pass that null on to
    // CLoadingIndicator.
    if (localIsPhone()) {
        loadingHUB_ = std::make_shared<ProgressHUD>(nav ? nav->view() : view());
        (nav ? nav->view() : view())->addSubview(loadingHUB_);
        loadingHUB_->setDelegate(std::static_pointer_cast<ProgressHUDDelegate>(self()));
        loadingHUB_->setLabelText(localized("HUD_Title_Key"));
    }
    NotificationCenter::defaultCenter().addObserver(weak, CSettingViewController::kDeleteAllNotification,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->receiveLocalFileDeleteAll();
                                                    });
    NotificationCenter::defaultCenter().addObserver(
        weak, CTaskCenter::kTransferFinishedNotification, [weak](const Notification& note) {
            auto s = weak.lock();
            // The cast is unchecked: it relies on this notification carrying a CTaskObject. A
            // notification without an object is skipped by the test below.
            auto task = std::static_pointer_cast<CTaskObject>(note.object);
            if (s && task) s->transfers_.downloadDidFinish(*task);
        });
}

void CLocalFileViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    UITableViewController::viewWillAppear(animated);
    auto nav = navigation();
    if (nav) {
        nav->useToolbarBanner();
        nav->navigationBar()->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
    }
    if (toolBar()) {
        // The upload-from picker works in editing mode: entries are marked with their buttons,
        // while a tap on a folder still opens it.
        if (controllerMode_ == kModeUploadFrom) tableView()->setEditing(true, false);
        if (tableView()->isEditing()) bars_.configureEditModeToolbar();
        else bars_.configureNormalToolbar();
    }
    // Comes before the frame adjustment, which reads whether the progress view is showing to work
    // out the bottom room.
    if (localIsPhone() && nav) nav->showProgressView();
    adjustFrameForIAD();
}

void CLocalFileViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    CListTableViewController::viewDidAppear(animated);
    // The alert waits until the browser is on screen and able to present it. The flag is cleared
    // first, so one failed move gives one alert.
    if (moveFailureAlertPending_) {
        moveFailureAlertPending_ = false;
        presentAlert("Alert_Title_Error_Key", "Alert_Message_Move_To_Failed_File_Key", std::nullopt, false);
    }
    // A list that is already filled is only redrawn, so marks survive a return from a subfolder or
    // viewer. An empty one is scanned again, which covers both the first appearance and a folder
    // with nothing to show.
    if (!fileArray_->empty()) {
        reloadTableView();
        return;
    }
    loadingViewShowAnimate(localized("HUD_Title_Key"), true);
    refresh();
}

void CLocalFileViewController::viewDidDisappear(bool animated) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    CListTableViewController::viewDidDisappear(animated);
    rowThumbnails_.listLeft();
}

// ---- the scan ----

void CLocalFileViewController::refresh() { startLoading(); }

void CLocalFileViewController::startLoading() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    auto table = tableView();
    if (auto control = table->refreshControl()) control->beginRefreshing();
    // Outside a search the table is emptied and locked until the new list is installed. During a
    // search the result rows stay visible and usable, and the old folder list is kept until it is
    // replaced.
    if (!isSearching()) {
        fileArray_ = std::make_shared<FileList>();
        table->reloadData();
        table->setUserInteractionEnabled(false);
    }
    // The folder and the title are chosen here, on the main thread, so the
    // worker only reads what it was given.
    loadFirstTime_ = false;
    const std::string documents = Container::documentsPath();
    // A file to be selected decides the folder, even over a path set earlier: for
    // Documents/Work/a.pdf the browser lists Documents/Work. A pushed subfolder has its path and
    // title already and passes both branches untouched.
    if (needSelectedFileFullPath_) {
        folderPath_ = TextUtils::deletingLastPathComponent(*needSelectedFileFullPath_);
        titleText_ = localized("LocalFile_Titel_Key");
        setTitle();
    } else if (!folderPath_) {
        folderPath_ = documents;
        titleText_ = localized("LocalFile_Titel_Key");
        setTitle();
    }
    ScanInput input;
    input.number = ++scansStarted_;
    input.folder = *folderPath_;
    input.isRoot = input.folder == documents;
    // Dot names are hidden only when the setting is stored as the text "NO"; with no stored value
    // they are listed.
    input.hideDotNames = UserDefaults::standard().stringForKey(kShowHiddenFileKey) == std::optional<std::string>("NO");
    input.sortMethod = Utils::getSortMethod();
    input.selectedFullPath = needSelectedFileFullPath_;
    ++scansRunning_;
    // A weak pointer lets the browser be closed during a long scan; the result is then dropped on
    // arrival.
    std::weak_ptr<CLocalFileViewController> weak = self();
    auto body = [weak, input] {
        auto files = getFileListFormLocal(input);
        // The hook, when set, runs on the scanning thread between the listing and the hand-back.
        if (const auto hooks = LocalHooks::installed(); hooks->scanForTests) hooks->scanForTests(input.number);
        RunLoop::main().post([weak, number = input.number, files = std::move(files)]() mutable {
            if (auto s = weak.lock()) s->installScan(number, std::move(files));
        });
    };
    // If no thread can be started, the scan runs here and blocks the caller for its length. Its
    // result still takes the same way through the main run loop.
    if (!WorkerThread::detachNewThread("local folder scan", body)) body();
}

CLocalFileViewController::FileList CLocalFileViewController::getFileListFormLocal(const ScanInput& input) {
    // This is a static function run on the worker, so the input is all it has to go by. The
    // records it makes are new: marks and highlights of the previous list do not carry over.
    FileList files;
    // An unreadable folder lists as empty.
    auto names = FileManager::contentsOfDirectory(input.folder, true);
    if (names) {
        for (const auto& name : *names) {
            const std::string fullPath = TextUtils::pathByAppendingComponent(input.folder, name);
            // The item itself: a link, also one to a folder, is listed as a
            // file and never entered.
            auto attributes = FileManager::attributesOfItem(fullPath);
            // When the attributes cannot be read, for example because the entry vanished after the
            // listing, it counts as a file and gets neither date nor size below.
            const bool isDir = attributes && attributes->type == FileType::directory;
            if (isProtectedFileOnLocalFilesIsDirIsInRoot(name, isDir, input.isRoot)) continue;
            if (input.hideDotNames && name.starts_with('.')) continue;
            auto file = std::make_shared<CFileObject>();
            file->setStringFileName(name);
            file->setStringFilePath(input.folder);
            // Each record gets exactly one of the two flags. The tap handler and the viewer's list
            // of files depend on that to tell folders from files.
            file->addFileFlag(isDir ? CFileObject::kFlagFolder : CFileObject::kFlagFile);
            // No thumbnail is made of what a link out of the container leads to.
            if (Container::isLinkLeadingOutside(fullPath)) {
                // listed as a plain file
            } else if (CFileObject::fileIsPicture(fullPath)) {
                // At most one of the picture and video marks is set, and either makes the row show
                // a thumbnail instead of an icon.
                file->setIsImgFile(true);
            } else if (CFileObject::fileIsVidoe(fullPath)) {
                file->setIsVideoFile(true);
            }
            if (attributes) {
                file->setModifyTimeWithDate(attributes->modificationDate);
                file->setFileSize(static_cast<int64_t>(attributes->size));
            }
            // Flagged while the record is built, so the row has its colour the first time it is
            // drawn.
            if (input.selectedFullPath && *input.selectedFullPath == fullPath) file->addFileFlag(CFileObject::kFlagHighlighted);
            files.push_back(file);
        }
    }
    // Sorting is done here, still off the main thread in the usual case, so that installing the
    // result is only a swap of lists.
    return Utils::sortFileArrayByMethod(files, input.sortMethod);
}

void CLocalFileViewController::installScan(uint64_t number, FileList files) {
    // Counted down for dropped scans too, since each result ends one run. If scan 4 starts while 3
    // is running, 3 finds scansStarted_ at 4 and returns below, leaving the spinner and the locked
    // table for 4 to release.
    if (scansRunning_ > 0) --scansRunning_;
    // Scans may overlap (a pull while an operation rescans): only the one
    // started last installs its list, so an older listing never replaces a
    // newer one.
    if (number != scansStarted_) return;
    fileArray_ = std::make_shared<FileList>(std::move(files));
    stopLoading();
}

void CLocalFileViewController::stopLoading() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    auto table = tableView();
    if (auto control = table->refreshControl()) control->endRefreshing();
    // The phone hides its spinner only if it is up, which it need not be after a plain refresh.
    // The pad has no spinner object to ask, so the hide call is made there each time.
    if ((loadingHUB_ && loadingHUB_->isShowing()) || !localIsPhone()) loadingViewHiddenWithAnimate(true);
    // The search results still come from the previous list, so the current text is put through the
    // search again to filter the new one. This has to happen before the current list is fetched
    // below.
    if (isSearching() && searchBar()) searchBarTextDidChange(*searchBar(), currentSearchString());
    else reloadTableView();
    const auto& list = currentList();
    // A file to be selected takes precedence; the name left by a file operation then waits for the
    // next scan. The scan has already flagged the selected file, so here it only needs scrolling
    // to.
    if (needSelectedFileFullPath_) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->stringFilePathWithName() == needSelectedFileFullPath_) {
                scrollToMiddle(static_cast<int64_t>(i));
                break;
            }
        }
        // Cleared even when no row matched, so a later scan does not scroll to it again or choose
        // the folder by it.
        needSelectedFileFullPath_.reset();
    } else if (lastFileOperationName_) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->stringFileName() != lastFileOperationName_) continue;
            // The rows were reloaded before this flag was set, so this one row has to be redrawn
            // for the colour to appear.
            list[i]->addFileFlag(CFileObject::kFlagHighlighted);
            table->reloadRowsAtIndexPaths({NSIndexPath(0, static_cast<int64_t>(i))}, UITableViewRowAnimation::None);
            scrollToMiddle(static_cast<int64_t>(i));
            break;
        }
        lastFileOperationName_.reset();
    }
    checkToolbarItemsStatus();
    table->setUserInteractionEnabled(true);
    // Comes last because it may tap a row and push another controller, and by then the table has
    // to be filled and unlocked.
    shouldOpenIn();
}

void CLocalFileViewController::scrollToMiddle(int64_t row) {
    auto table = tableView();
    // The table's own row count is asked, since UIKit raises an error when told to scroll to a row
    // it does not have.
    if (row < table->numberOfRowsInSection(0)) {
        table->scrollToRowAtIndexPath(NSIndexPath(0, row), UITableViewScrollPosition::Middle, false);
    }
}

// ---- highlight, hand-over and small operations ----

void CLocalFileViewController::refreshCurrentFile(const std::string& fullPath) {
    // Moves the highlight to the entry with this path and brings it to the middle. A path found in
    // neither list only clears the old highlight.
    QUILL_MAIN_THREAD("CLocalFileViewController");
    std::vector<std::shared_ptr<CFileObject>> highlighted;
    for (const auto& file : *fileArray_) {
        if (file->checkFileFlag(CFileObject::kFlagHighlighted)) highlighted.push_back(file);
    }
    // The entry is already the one highlighted row, so the table is neither redrawn nor scrolled.
    if (highlighted.size() == 1 && highlighted.front()->stringFilePathWithName() == fullPath) return;
    for (const auto& file : highlighted) {
        if (file->stringFilePathWithName() != fullPath) file->removeFileFlag(CFileObject::kFlagHighlighted);
    }
    for (const auto& file : *fileArray_) {
        if (file->stringFilePathWithName() == fullPath) {
            file->addFileFlag(CFileObject::kFlagHighlighted);
            break;
        }
    }
    reloadTableView();
    // During a search the row number must come from the results, not from the folder's list, so
    // the path is looked up a second time.
    const auto& list = currentList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->stringFilePathWithName() != fullPath) continue;
        list[i]->addFileFlag(CFileObject::kFlagHighlighted);
        tableView()->reloadRowsAtIndexPaths({NSIndexPath(0, static_cast<int64_t>(i))}, UITableViewRowAnimation::None);
        scrollToMiddle(static_cast<int64_t>(i));
        break;
    }
}

void CLocalFileViewController::shouldOpenIn() {
    // Carries out a request left in the user defaults: the entry with the stored name is opened as
    // if its row had been tapped. stopLoading calls this after each installed scan, and without
    // the flag it does nothing.
    QUILL_MAIN_THREAD("CLocalFileViewController");
    auto& defaults = UserDefaults::standard();
    if (!defaults.boolForKey(kCopyFileFlagKey)) return;
    // Only the last component counts, so a stored "Inbox/a.pdf" looks for "a.pdf" in the listed
    // folder.
    const std::string name = TextUtils::lastPathComponent(defaults.stringForKey(kCopyFileNameKey).value_or(""));
    // Cleared before the tap, which may push another browser whose own scan
    // must not open the entry again.
    defaults.setBool(kCopyFileFlagKey, false);
    // The request is used up by now even if the name is empty or not in this folder; then nothing
    // is opened.
    const int64_t row = name.empty() ? -1 : rowIndexForFileName(name);
    if (row < 0) return;
    auto table = tableView();
    const NSIndexPath ip(0, row);
    tableViewDidSelectRowAtIndexPath(*table, ip);
    if (row < table->numberOfRowsInSection(0)) {
        table->selectRowAtIndexPath(ip, true, UITableViewScrollPosition::Bottom);
    }
}

int64_t CLocalFileViewController::rowIndexForFileName(const std::string& name) const {
    for (size_t i = 0; i < fileArray_->size(); ++i) {
        if ((*fileArray_)[i]->stringFileName() == name) return static_cast<int64_t>(i);
    }
    return -1;
}

int64_t CLocalFileViewController::getSortMethod() const { return Utils::getSortMethod(); }

void CLocalFileViewController::setTitle() { UIViewController::setTitle(titleText_); }

void CLocalFileViewController::reloadTableView() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    // Asking for the table loads the view in UIKit, so a browser that has not been shown is left
    // alone.
    if (isViewLoaded()) tableView()->reloadData();
}

void CLocalFileViewController::receiveLocalFileDeleteAll() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    // The pop can release the navigation's hold on this browser. The observer's locked pointer
    // keeps it alive until this method returns.
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
    // The pad's detail pane would otherwise go on showing a file that is gone.
    if (localIsPhone()) return;
    const auto shown = detailPaneFile();
    // A pane that shows no local file, or one that still exists on disk, stays open.
    if (!shown || FileManager::fileExistsAtPath(*shown)) return;
    if (auto framework = localFramework()) framework->detailViewDismiss();
}

void CLocalFileViewController::loadingViewShowAnimate(const std::string& text, bool animated) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    if (loadingHUB_) loadingHUB_->setLabelText(text);
    CLoadingIndicator::show(loadingHUB_, text, animated);
}

void CLocalFileViewController::loadingViewHiddenWithAnimate(bool animated) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    CLoadingIndicator::hide(loadingHUB_, animated);
}

void CLocalFileViewController::backBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    auto nav = navigationController();
    if (!nav) return;
    // From the documents folder the back button leaves for the first controller of the navigation.
    // In a picker, or from any other folder, it goes back one step.
    if (isPickerMode()) {
        nav->popViewControllerAnimated(true);
    } else if (folderPath_ == Container::documentsPath()) {
        nav->popToRootViewControllerAnimated(true);
    } else {
        nav->popViewControllerAnimated(true);
    }
    if (!localIsPhone()) {
        if (auto framework = localFramework()) framework->detailViewDismiss();
    }
}

void CLocalFileViewController::progressBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    auto framework = localFramework();
    if (!framework) return;
    // The progress screen is one shared controller, wrapped in a new navigation controller for
    // each presentation.
    auto flow = CNavigationController::initWithRootViewControllerNavigationStyle(
        CTaskTabVarViewController::sharedProgress(), 0);
    flow->setModalPresentationStyle(UIModalPresentationStyle::CurrentContext);
    framework->presentViewController(flow, true);
}

void CLocalFileViewController::closeBtnClicked() { dismissPickerFlow(); }

// On the pad, and when nothing was presented, the completion is called directly; the other ways
// hand it to the dismissal. It may be empty, hence the tests before the direct calls.
void CLocalFileViewController::dismissPickerFlow(std::function<void()> completion) {
    auto nav = navigationController();
    if (auto framework = localFramework()) {
        if (localIsPhone()) {
            framework->rootViewDissmisPresentedViewController(nav, std::move(completion));
            return;
        }
        // The pad's centre pane closes at once, with no platform dismissal.
        framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
        if (completion) completion();
        return;
    }
    // Without the application's frame (a browser shown on its own).
    std::shared_ptr<UIViewController> presented =
        nav ? std::static_pointer_cast<UIViewController>(nav) : shared_from_this();
    // A browser that was not presented modally has nothing to dismiss. The completion still runs,
    // so the caller's next step is not lost.
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true, std::move(completion));
    else if (completion) completion();
}

void CLocalFileViewController::presentFlow(const std::shared_ptr<CNavigationController>& flow, bool keepDetail) {
    // keepDetail matters only on the pad; the phone and the frameless presentation ignore it.
    if (auto framework = localFramework()) {
        if (localIsPhone()) framework->rootViewPresentViewController(flow);
        else framework->rootViewPresentViewControllerReserveDetailView(flow, keepDetail);
        return;
    }
    // Without the application's frame (a browser shown on its own).
    flow->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    presentViewController(flow, true);
}

// ---- uploads and downloads ----

void CLocalFileViewController::openFileInViewer(const std::shared_ptr<CFileObject>& file) {
    const std::string path = file->stringFilePathWithName().value_or("");
    // A link out of the container is not even read to learn its type.
    if (CFileUtils::refuseLinkLeadingOutside(path)) return;
    const int32_t type = CGReaderViewController::readerFileTypeForFile(path);
    const bool phone = localIsPhone();
    if (!phone && fileDetailController_) {
        // The viewer already in the detail pane moves to the file when it can.
        auto shownIn = fileDetailController_->navigationController();
        auto paneView = shownIn ? shownIn->viewIfLoaded() : nullptr;
        // Having a superview means the viewer is in the view tree and not merely remembered from
        // an earlier file. Asking with viewIfLoaded avoids loading a view just for this test.
        if (paneView && paneView->superviewPointer()) {
            reloadTableView();
            // Reuse needs the same file type and a viewer that accepts the path. Otherwise a new
            // viewer is built below.
            if (fileDetailController_->fileType() == type && fileDetailController_->skipToFile(path)) return;
        }
    }
    // Collects the files of the same type in display order, so the index counts within this list
    // and not in table rows. With a.pdf, b.jpg and c.pdf listed, a tap on c.pdf gives {a.pdf,
    // c.pdf} and index 1. During a search only the results are collected.
    std::vector<std::string> sameType;
    std::optional<int64_t> index;
    for (const auto& entry : currentList()) {
        if (!entry->checkFileFlag(CFileObject::kFlagFile)) continue;
        const std::string entryPath = entry->stringFilePathWithName().value_or("");
        if (!CGReaderViewController::fileIsMatchReaderType(entryPath, type)) continue;
        if (entryPath == path) index = static_cast<int64_t>(sameType.size());
        sameType.push_back(entryPath);
    }
    // A file outside the list of its kind is shown alone with its type: a
    // PDF known by its content whose name does not end in ".pdf" is still a
    // PDF, and never another file of the list. An unknown file is left to
    // the viewer's dialog.
    auto viewer = index ? CLocalFileDetailViewController::initReaderWithFilesCurrentIndexFileType(sameType, *index, type)
                        : CLocalFileDetailViewController::initReaderWithFileFileType(path, type);
    // Remembered so that the next tap on the pad can try to reuse this viewer.
    fileDetailController_ = viewer;
    viewer->setDataSource(std::static_pointer_cast<CLocalFileDetailDataSource>(self()));
    viewer->setControllerMode(controllerMode_);
    viewer->setTitle(file->stringFileName().value_or(""));
    if (phone) {
        if (auto nav = navigationController()) nav->pushViewController(viewer, true);
    } else if (auto framework = localFramework()) {
        framework->detailViewShowViewController(CNavigationController::initWithRootViewControllerNavigationStyle(viewer, 0));
    }
}

std::optional<std::string> CLocalFileViewController::detailPaneFile() const {
    auto framework = localFramework();
    auto shown = framework ? framework->detailViewController() : nullptr;
    // openFileInViewer wraps its viewer in a navigation controller, so the controller to examine
    // is the top one inside. An empty pane, or one showing something else, gives no file.
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(shown)) shown = nav->topViewController();
    auto viewer = std::dynamic_pointer_cast<CLocalFileDetailViewController>(shown);
    if (!viewer) return std::nullopt;
    return viewer->currentFile();
}

// ---- bottom room ----

void CLocalFileViewController::updateFrame() { adjustFrameForIAD(); }

void CLocalFileViewController::adjustFrameForIAD() {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    if (!isViewLoaded()) return;
    // A toolbar counts only while it is in the view tree; one that was created but not placed
    // takes no room.
    const double toolbar = toolBar() && toolBar()->superviewPointer() ? 50.0 : 0.0;
    double banner = 0.0;
    double progress = 0.0;
    const bool phone = localIsPhone();
    if (phone) {
        auto framework = localFramework();
        const bool filled = framework && framework->filledWithADView();
        if (filled) {
            auto app = CAppDelegate::sharedAppDelegate();
            banner = app ? app->adHeight() : 0.0;
        }
        if (auto nav = navigation()) {
            // Only the thin progress strip without text takes 2.5 points here. The form with text
            // is placed above the banner instead, by a margin of toolbar plus banner.
            if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) progress = 2.5;
            nav->showProgressViewAtBottomMargin(nav->isShowingProgressTextView() ? toolbar + banner : toolbar);
        }
        // The banner is moved above the toolbar and the strip. filled is true only with a frame,
        // so the pointer needs no second test.
        if (filled) framework->adjustIAdFrameForToolbar(toolbar + progress);
    }
    auto table = tableView();
    // Changing the insets while a finger or momentum moves the table would make its content jump.
    // The progress view and banner have already been placed by then.
    if (table->isDragging() || table->isDecelerating()) return;
    // On a phone with toolbar, strip and a banner of, say, 50 points this gives 50 + 2.5 + 50 =
    // 102.5. The pad counts the toolbar alone.
    const double bottom = phone ? toolbar + progress + banner : toolbar;
    const EdgeInsets inset = table->contentInset();
    table->setContentInset(EdgeInsets{inset.top, 0, bottom, 0});
    table->setScrollIndicatorInsets(EdgeInsets{inset.top, 0, bottom, 0});
}

// ---- selection (the bars: CLocalFileBars) ----

void CLocalFileViewController::fileSelected(const std::shared_ptr<UIView>& sender) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    if (!sender) return;
    // The row is worked out from where the button sits now, so no row number has to be kept in a
    // reused cell. The size test also stops a tap on the blank row, where row 0 meets an empty
    // list.
    const auto ip = rowHolding(*sender);
    auto table = tableView();
    const auto& list = currentList();
    if (!ip || ip->row() >= static_cast<int64_t>(list.size())) return;
    // Marking clears the highlight; only the tapped row is redrawn.
    if (!CFileMarks::toggle(*list[ip->row()], table->isEditing(), true)) return;
    table->reloadRowsAtIndexPaths({*ip}, UITableViewRowAnimation::None);
    checkToolbarItemsStatus();
}

CLocalFileViewController::FileList CLocalFileViewController::getSelectedFiles() const {
    // Only the current list is looked through, so during a search marked entries outside the
    // results are not included.
    return CFileMarks::marked(currentList());
}

void CLocalFileViewController::didItemClicked(CToolBarItem& item) { didItemClickedWithTag(item.itemTag()); }

void CLocalFileViewController::didItemClickedWithTag(uint64_t tag) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    switch (tag) {
    // The upload button has two meanings: in a picker the marked entries become tasks at once,
    // elsewhere the picker is presented to choose the target.
    case kTagUpload:
        if (isPickerMode()) transfers_.uploadFromBtnClicked();
        else transfers_.uploadFile();
        break;
    case kTagDownload: transfers_.downLoadFile(); break;
    case kTagNewFolder: newFolder(); break;
    case kTagDelete: deleteFile(); break;
    case kTagRename: renameFile(); break;
    case kTagMove: moveTo(); break;
    case kTagShare: emailBtnClicked(); break;
    case kTagSelectAll: selectAllBtnClicked(); break;
    default: break;
    }
}

// ---- table ----

int64_t CLocalFileViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    const auto& list = currentList();
    // An empty list still has one row, which shows the blank cell. Code that turns a row into an
    // entry therefore has to check it against the list's size first.
    return list.empty() ? 1 : static_cast<int64_t>(list.size());
}

std::shared_ptr<UITableViewCell> CLocalFileViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    const auto& list = currentList();
    if (list.empty()) {
        // A reused cell is preferred, then one from the interface file, then a plain one, so the
        // table gets a cell even if the interface file yields none. The file rows below do the
        // same.
        auto blank = std::dynamic_pointer_cast<CBlankCell>(table.dequeueReusableCellWithIdentifier(kEmptyCellIdentifier));
        if (!blank) blank = InterfaceFile::firstObjectOfClass<CBlankCell>(CBlankCell::kInterfaceFile, this);
        if (!blank) blank = std::make_shared<CBlankCell>(UITableViewCellStyle::Default, kEmptyCellIdentifier);
        std::string text;
        if (!loadFirstTime_) {
            text = localized(isSearching() ? "File_Cell_Empty_Search_Result_Key" : "File_Cell_EmptyFolder_Key");
        }
        blank->titleLabel()->setText(text);
        return blank;
    }
    auto cell = std::dynamic_pointer_cast<CFileTableCell>(table.dequeueReusableCellWithIdentifier(kFileCellIdentifier));
    // Set once for a new cell; reused cells have been through this already.
    if (!cell) {
        cell = InterfaceFile::firstObjectOfClass<CFileTableCell>(CFileTableCell::kInterfaceFile, this);
        if (!cell) cell = std::make_shared<CFileTableCell>(UITableViewCellStyle::Default, kFileCellIdentifier);
        // The plain name label, cut in the middle; the scrolling one stays out.
        cell->fileNameScrollLable()->setHidden(true);
        cell->fileNameLabel()->setHidden(false);
        cell->fileNameLabel()->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    const int64_t row = ip.row();
    // The list may have become shorter since the table counted its rows. The table must still be
    // given a cell, so it gets this one unfilled.
    if (row >= static_cast<int64_t>(list.size())) return cell;
    const auto& file = list[row];
    // The table holds the cell and the cell holds this handler, so a strong pointer would keep the
    // browser alive through its own table.
    std::weak_ptr<CLocalFileViewController> weak = self();
    cell->showFile(file, [weak](const std::shared_ptr<UIView>& button) {
        if (auto s = weak.lock()) s->fileSelected(button);
    });
    cell->fileSizeLabel()->setText(localized("File_Cell_Size_Key") + file->stringFileSize().value_or(""));
    auto thumbnail = cell->thumbnailImage();
    // Both branches set both visibilities, because a reused cell may last have shown the other
    // kind of row.
    if (file->isImgFile() || file->isVideoFile()) {
        thumbnail->setHidden(false);
        cell->fileImage()->setHidden(true);
        rowThumbnails_.showInCell(*cell, file, thumbnail);
    } else {
        thumbnail->setHidden(true);
        cell->fileImage()->setHidden(false);
        cell->fileImage()->setImage(file->determineFileImage());
    }
    cell->selectImage()->setImage(
        UIImage::imageNamed(file->checkFileFlag(CFileObject::kFlagSelected) ? "cell_selected" : "cell_select"));
    const bool editing = table.isEditing();
    if (editing) cell->editLayout();
    else cell->defaultLayout();
    const bool folder = file->checkFileFlag(CFileObject::kFlagFolder);
    cell->fileSizeLabel()->setHidden(folder);
    // In editing mode the arrow stays on folders only in a picker. In the ordinary browser a tap
    // then marks the folder instead of opening it.
    cell->arrowImage()->setHidden(!folder || (editing && !isPickerMode()));
    return cell;
}

void CLocalFileViewController::tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell& cell,
                                                                         const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    const auto& list = currentList();
    if (list.empty() || ip.row() >= static_cast<int64_t>(list.size())) return;
    const bool highlighted = list[ip.row()]->checkFileFlag(CFileObject::kFlagHighlighted);
    // The white is set explicitly because a reused cell keeps the colour of the row it showed
    // before.
    cell.contentView()->setBackgroundColor(highlighted ? kLocalHighlightColor : Color::whiteColor());
}

void CLocalFileViewController::tableViewDidEndDisplayingCellForRowAtIndexPath(UITableView&, UITableViewCell& cell,
                                                                              const NSIndexPath&) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    rowThumbnails_.cellLeft(cell);
}

void CLocalFileViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    if (isSearching() && searchBar()) searchBar()->resignFirstResponder();
    const auto& list = currentList();
    if (list.empty() || ip.row() >= static_cast<int64_t>(list.size())) return;
    // Presenting or pushing from here can lead to the browser being released, so this pointer
    // keeps it alive until the last line.
    auto keep = shared_from_this();
    // Selection is switched off while the tap is handled, so that it cannot start a second one.
    // The earlier values are put back at the end, not simply true.
    const bool allows = table.allowsSelection();
    const bool allowsEditing = table.allowsSelectionDuringEditing();
    table.setAllowsSelection(false);
    table.setAllowsSelectionDuringEditing(false);
    // Held by its own pointer, since the code below may replace the list that the reference points
    // into.
    auto file = list[ip.row()];
    // The tapped entry becomes the one highlighted row of the folder: entries
    // a search hides lose the flag too, or they would show it again beside
    // this one once the search ends.
    for (const auto& other : *fileArray_) other->removeFileFlag(CFileObject::kFlagHighlighted);
    file->addFileFlag(CFileObject::kFlagHighlighted);
    if (file->checkFileFlag(CFileObject::kFlagFolder)) {
        if (table.isEditing() && controllerMode_ != kModeUploadFrom) {
            // The tap is passed on through the cell's mark button, because fileSelected finds the
            // row from the view it is given. A row without a cell on screen is not marked.
            if (auto cell = std::dynamic_pointer_cast<CFileTableCell>(table.cellForRowAtIndexPath(ip))) {
                fileSelected(cell->selectButton());
            }
        } else {
            const std::string name = file->stringFileName().value_or("");
            auto sub = initViewController();
            sub->setControllerMode(controllerMode_);
            // Set before the push, so the first scan of the new browser finds its folder and
            // leaves path and title alone.
            sub->setFolderPath(TextUtils::pathByAppendingComponent(folderPath_.value_or(""), name));
            // This class's own setTitle takes no text and hides the inherited one, so the base
            // class is named.
            sub->UIViewController::setTitle(name);
            subFolderViewController_ = sub;
            if (auto nav = navigationController()) nav->pushViewController(sub, true);
        }
    } else if (!isPickerMode()) {
        openFileInViewer(file);
    }
    table.setAllowsSelection(allows);
    table.setAllowsSelectionDuringEditing(allowsEditing);
    // Redraws the old and the new highlighted row and, after a reload, shows no lasting selection.
    table.reloadData();
}

// ---- search ----

std::string CLocalFileViewController::searchedName(const CFileObject& file) const {
    return file.stringFileName().value_or("");
}

// ---- file operations (CLocalFileOperations), alerts and the swipe delete ----

std::string CLocalFileViewController::keyFolderPath() {
    // The folder name has to match the one given to the protected-name check, which keeps this
    // folder out of the listing.
    return TextUtils::pathByAppendingComponent(Container::documentsPath(), ".KeyFiles");
}

void CLocalFileViewController::presentAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                                            const std::optional<std::string>& fieldText, bool withCancel,
                                            std::function<void(const std::string&)> onOK) {
    // If the alert cannot be presented, this is only logged and onOK is not called from here.
    if (!presentViewController(CTextDialog::make(titleKey, messageKey, fieldText, withCancel, std::move(onOK)), true))
        UILog::warn("a local browser alert could not be shown");
}

CLocalFileViewController::FileList CLocalFileViewController::selectedFilesOrSay(const std::string& noneMessageKey) {
    // Callers only have to return on an empty result; the user has been told by then.
    FileList selection = getSelectedFiles();
    if (selection.empty()) presentAlert("Alert_Title_Info_Key", noneMessageKey, std::nullopt, false);
    return selection;
}

UITableViewCellEditingStyle CLocalFileViewController::tableViewEditingStyleForRowAtIndexPath(UITableView& table,
                                                                                            const NSIndexPath&) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    // In editing mode the rows show their own mark buttons, so the table's delete control is
    // turned off. Outside it, a swipe offers Delete.
    return table.isEditing() ? UITableViewCellEditingStyle::None : UITableViewCellEditingStyle::Delete;
}

bool CLocalFileViewController::tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    // With an empty list the only row is the blank one, which must not offer a delete.
    return !currentList().empty();
}

void CLocalFileViewController::tableViewCommitEditingStyleForRowAtIndexPath(UITableView&,
                                                                            UITableViewCellEditingStyle style,
                                                                            const NSIndexPath& ip) {
    QUILL_MAIN_THREAD("CLocalFileViewController");
    const auto& list = currentList();
    if (style != UITableViewCellEditingStyle::Delete || ip.row() >= static_cast<int64_t>(list.size())) return;
    // The alert is answered later, when another scan may have changed the rows. The handler
    // therefore captures the entry and not its row number.
    auto file = list[ip.row()];
    swipeDeleteObj_ = file;
    auto alert = UIAlertController::alertControllerWithTitle(localized("Alert_Title_DeleteFile_Key"),
                                                             localized("Alert_Message_DeleteFile_Key"),
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(localized("Alert_Button_No_Key"), UIAlertActionStyle::Cancel));
    std::weak_ptr<CLocalFileViewController> weak = self();
    alert->addAction(UIAlertAction::actionWithTitle(localized("Alert_Button_Yes_Key"), UIAlertActionStyle::Default,
                                                    [weak, file](UIAlertAction&) {
                                                        if (auto s = weak.lock()) s->deleteFiles({file});
                                                    }));
    if (!presentViewController(alert, true)) UILog::warn("a local browser alert could not be shown");
}

