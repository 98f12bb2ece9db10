/*
 * Runs the preview pager over a photo group and adds a toolbar with open-in and share. Opening
 * turns the group's assets into items, starts the chosen one's load and hands them to the pager.
 * The toolbar is built on demand and placed in the navigation controller's holder, outside this
 * view, so closing has to remove it by hand. Open-in goes from the main thread to an export worker
 * and back through the export callbacks to the open-in menu; share takes a loaded picture directly
 * or asks the library for a video's file. holdsAwake_ marks a running export and pairs the
 * lock-screen calls.
 */
#include "media/CAlbumBrowserViewController.h"

#include "core/CScreenLocker.h"
#include "local/TARNOpenIn.h"
#include "media/ExportScreenSupport.h"
#include "media/LibraryBottomBars.h"
#include "media/PHImageManager.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"

using namespace platform;

// ---- creation ----

std::vector<std::shared_ptr<CAlbumAssetItem>> CAlbumBrowserViewController::convertDataSourceAndInitialIndex(
    const PhotoAlbumGroup::AssetList& list, int64_t& /*index*/) {
    // The list maps one to one: a null entry becomes an item without an asset, counted as no
    // video, so an index into the group's list also fits the items.
    std::vector<std::shared_ptr<CAlbumAssetItem>> items;
    items.reserve(list.size());
    for (const auto& asset : list) {
        auto item = std::make_shared<CAlbumAssetItem>();
        item->setLibAsset(asset ? asset->libAsset() : nullptr);
        item->setIsVideo(item->libAsset() && item->libAsset()->mediaType() == PHAsset::PHAssetMediaTypeVideo);
        items.push_back(std::move(item));
    }
    return items;
}

std::shared_ptr<CAlbumBrowserViewController> CAlbumBrowserViewController::initWithDataSourceAndIndex(
    const PhotoAlbumGroup::AssetList& list, int64_t index) {
    auto items = convertDataSourceAndInitialIndex(list, index);
    // An index outside the list, such as -1 or 5 in a list of 5, skips the early load; it is still
    // passed on to the pager as it came.
    if (index >= 0 && index < static_cast<int64_t>(items.size())) {
        items[static_cast<size_t>(index)]->loadAssetWithDelegate({});
    }
    auto browser = std::make_shared<CAlbumBrowserViewController>();
    browser->setUpWithAssetItemsCurrentIndex(std::move(items), index);
    // The browser is its own pager delegate, which is how taps and the end of closing reach the
    // albumPreview methods below.
    browser->setDelegate(std::static_pointer_cast<CAlbumPreviewDelegate>(browser));
    return browser;
}

// A browser destroyed during an export still gives back its hold. The toolbar and the loading page
// are detached because they may sit in views that outlive the browser.
CAlbumBrowserViewController::~CAlbumBrowserViewController() {
    releaseAwakeHold();
    if (actualToolBarView_) actualToolBarView_->removeFromSuperview();
    if (loadingHUB_) loadingHUB_->removeFromSuperview();
}

std::shared_ptr<CAlbumBrowserViewController> CAlbumBrowserViewController::self() {
    return std::static_pointer_cast<CAlbumBrowserViewController>(shared_from_this());
}

std::string CAlbumBrowserViewController::localized(const std::string& key) {
    return Bundle::mainBundle().localizedString(key, "InfoPlist");
}

// ---- toolbar ----

std::shared_ptr<UIView> CAlbumBrowserViewController::toolbarView() {
    // Built once and reused. The 320 is only a starting width: adjustiAdFrame later sets the
    // navigation view's width. The background goes in first so that the toolbar control added
    // later lies above it.
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    if (!actualToolBarView_) {
        actualToolBarView_ = std::make_shared<UIView>(Rect(0, 0, 320, kToolbarHeight));
        actualToolBarView_->setBackgroundColor(Color::clearColor());
        auto background = std::make_shared<UIImageView>(UIImage::imageNamed("toolbar_detail_bg"));
        background->setFrame(actualToolBarView_->bounds());
        background->setTag(kContainerBackgroundTag);
        background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        actualToolBarView_->addSubview(background);
        actualToolBarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        actualToolBarView_->setAutoresizesSubviews(true);
    }
    return actualToolBarView_;
}

std::shared_ptr<CToolBarControl> CAlbumBrowserViewController::makeToolbar() {
    // On a phone the width is the screen's, elsewhere this view's; adjustiAdFrame later fits the
    // bar to its container. The item tags come back in didItemClicked.
    const double width = CAppDelegate::isRunningOnIPhoneDevice() ? Device::currentDevice().screenWidth()
                                                                 : view()->frame().width();
    auto bar = CToolBarControl::toolbarWithItems(
        Rect(0, 0, width, kToolbarHeight), 1,
        {{kTagOpenIn, {"Toolbar_Button_OpenIn_Key"}, "open_in_c", "open_in", "open_in_d"},
         {kTagShare, {"Toolbar_Button_Share_Key"}, "share_c", "share", "share_d"}},
        std::static_pointer_cast<CToolBarItemDelegate>(self()));
    bar->backgroundImageView()->setImage(UIImage::imageNamed("toolbar_detail_bg"));
    return bar;
}

void CAlbumBrowserViewController::configureNormalToolbar() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    if (!actualToolBarView_) {
        toolbarView();
    } else {
        cleanupToolbarItems();
    }
    // A toolbar made here is placed by the next call: the pager's refresh at
    // the end of the opening places it before the container shows.
    if (toolBarControl_) {
        actualToolBarView_->addSubview(toolBarControl_);
    } else {
        toolBarControl_ = makeToolbar();
    }
}

void CAlbumBrowserViewController::cleanupToolbarItems() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    if (toolBarControl_) toolBarControl_->removeFromSuperview();
}

void CAlbumBrowserViewController::previewAllReady() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    std::weak_ptr<CAlbumBrowserViewController> weak = self();
    // The button belongs to the navigation item, which belongs to this controller; a strong
    // capture would keep the browser alive in a cycle.
    auto back = CCustomButtons::customBackBtnViewWithAction(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->backButtonClicked();
        },
        this);
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(back));
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (!nav) return;
    nav->navigationBar()->setBackgroundImage(UIImage::imageNamed("detail_nav_bar_bg"));
    if (hasToolbar()) {
        nav->useToolbarBanner();
        if (auto holder = nav->toolbarBannerView()) holder->addSubview(toolbarView());
    }
    // Comes after the toolbar is in the holder, because the toolbar's height counts only once it
    // has a superview.
    adjustiAdFrame();
}

void CAlbumBrowserViewController::didItemClicked(CToolBarItem& item) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    switch (item.itemTag()) {
    case kTagShare: sharedBtnClicked(); break;
    case kTagOpenIn: openInStart(); break;
    default: break;
    }
}

// ---- layout and bars ----

void CAlbumBrowserViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    CAlbumPreviewController::viewDidLayoutSubviews();
    adjustiAdFrame();
}

void CAlbumBrowserViewController::adjustiAdFrame() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    // A toolbar that is missing, detached or hidden counts as zero height; one that has a
    // superview and is visible takes kToolbarHeight.
    const bool shown = actualToolBarView_ && actualToolBarView_->superviewPointer() && !actualToolBarView_->isHidden();
    const double toolbar = shown ? kToolbarHeight : 0.0;
    LibraryBottomBars::placeAboveToolbar(nav, toolbar);
    if (actualToolBarView_ && nav) {
        Rect frame = actualToolBarView_->frame();
        frame.size.width = nav->view()->frame().width();
        actualToolBarView_->setFrame(frame);
    }
    if (toolBarControl_ && toolBarControl_->superviewPointer()) {
        // Has to follow the width change above, since it copies the container's bounds: a
        // container widened from 320 to 768 gives the control 768 as well. A control with a
        // superview implies that the container exists, as configureNormalToolbar adds it there.
        toolBarControl_->setFrame(actualToolBarView_->bounds());
        toolBarControl_->refleshToolBar();
    }
    refreshToolbar();
}

void CAlbumBrowserViewController::albumPreviewSingleTapped(CAlbumPreviewController&) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    // The pager has just shown or hidden the navigation bar: the toolbar
    // follows it.
    if (actualToolBarView_) actualToolBarView_->setHidden(!actualToolBarView_->isHidden());
    adjustiAdFrame();
}

// ---- what the grid answers ----

Rect CAlbumBrowserViewController::assetThumbFrameAtIndex(int64_t index) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    if (auto grid = broswerDelegate()) return grid->assetThumbFrameAtIndex(index);
    return Rect{};
}

void CAlbumBrowserViewController::refreshCurrentPreviewItem() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    if (auto grid = broswerDelegate()) grid->refreshCurrentPreviewItem();
}

// ---- closing ----

void CAlbumBrowserViewController::backButtonClicked() { hiddenAlbumPreview(); }

void CAlbumBrowserViewController::albumPreviewDidHidden(CAlbumPreviewController&) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    // The toolbar leaves the holder with the browser: the screen below may
    // have no toolbar of its own to replace it.
    if (actualToolBarView_) actualToolBarView_->removeFromSuperview();
    // The grid may let go of the browser inside the call below; this local reference keeps it
    // alive until the call returns.
    auto keep = self();
    if (auto grid = broswerDelegate()) grid->CAlbumBrowserBackBtnClicked(*this);
}

// ---- open in ----

void CAlbumBrowserViewController::openInStart() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    auto item = currentAlbumAssetItem();
    // One export at a time: the loading page is up until it ends.
    if (!item || holdsAwake_) return;
    toolbarOperationType_ = kOperationOpenIn;
    ControlLoadingPageIsLoading(true);
    CScreenLocker::sharedLocker().closeLockScreen();
    // Set together with closeLockScreen, as releaseAwakeHold answers this flag with one
    // allowLockScreen; it also turns away further taps until the export ends.
    holdsAwake_ = true;
    std::weak_ptr<ExportCommunicationDelegate> receiver = std::static_pointer_cast<ExportCommunicationDelegate>(self());
    // The worker gets a weak receiver and its own reference to the item, and calls a static
    // method: a running export does not keep a closed browser alive, nor does the worker hold a
    // raw pointer to it.
    auto worker = WorkerThread::detachNewThread("browser export", [receiver, item] { exportStartWith(receiver, item); });
    // No callback will come when the thread could not start, so the loading page and the hold are
    // undone here.
    if (!worker) {
        ControlLoadingPageIsLoading(false);
        releaseAwakeHold();
        showErrorAlert();
    }
}

void CAlbumBrowserViewController::exportStartWith(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                                  const std::shared_ptr<CAlbumAssetItem>& item) {
    // The coordinator is shared, so its delegate is set before the export starts, to bring the
    // results to this browser. The list holds one object, which is why the callback reads only the
    // last task.
    auto coordinator = IMAssetExportCommunication::sharedExportCommunication();
    coordinator->setDelegate(receiver);
    coordinator->exportFilesWithAssetArr({ExportObject::withAlbumItem(item)});
}

void CAlbumBrowserViewController::releaseAwakeHold() {
    // The flag allows repeated calls: completion, failure, a thread that did not start and the
    // destructor can all end up here, and only the first call gives the hold back.
    if (!holdsAwake_) return;
    holdsAwake_ = false;
    CScreenLocker::sharedLocker().allowLockScreen();
}

void CAlbumBrowserViewController::showErrorAlert() {
    // The message introduces a list: the item that failed follows it, as in
    // the grid's alert.
    std::string message = localized("Alert_LoadFile_Error_Key");
    // The name is added when the library gives one, on a line of its own, and is first made valid
    // UTF-8 for display; otherwise the message stands alone.
    if (auto item = currentAlbumAssetItem(); item && item->libAsset())
        if (auto name = item->libAsset()->valueForKey("filename")) message += "\n" + TextUtils::makeValidUTF8(*name);
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Error_Key"), message,
                                               std::weak_ptr<UIAlertViewDelegate>{}, localized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CAlbumBrowserViewController::ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    // Released before the returns below, so that each way out of this method has given back the
    // hold and allows another export.
    releaseAwakeHold();
    ControlLoadingPageIsLoading(false);
    const auto last = tasks.empty() ? nullptr : tasks.back();
    // Not enough space: the free-space guard has said so already.
    if (last && last->isExportError() && last->errorCode() == IMAssetExporter::kErrorNoSpace) return;
    // Only a finished export's file is offered: a failed one may name a
    // missing, foreign or partial file.
    const std::optional<std::string> path = last && !last->isExportError() ? last->exportedPath() : std::nullopt;
    // Covers an empty task list, a failed task, an absent path and a file that is not on disk.
    if (!path || !FileManager::fileExistsAtPath(*path)) return showErrorAlert();
    if (toolbarOperationType_ != kOperationOpenIn) return;
    std::weak_ptr<CAlbumBrowserViewController> weak = self();
    // Posted so that the menu opens on a later turn of the main loop, after this callback has
    // returned. The path is copied and the browser held weakly, because it may close in between.
    RunLoop::main().post([weak, file = *path] {
        if (auto s = weak.lock()) s->openInBtnTappedWithFileUrl(file);
    });
}

void CAlbumBrowserViewController::ExportCommunicationExportFailedWithAsset(const ExportObject&) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    ControlLoadingPageIsLoading(false);
    showErrorAlert();
    releaseAwakeHold();
}

void CAlbumBrowserViewController::openInBtnTappedWithFileUrl(const std::string& path) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    isBeginSendToApps_ = false;
    if (!interfanceOpenFileBySelApp_) interfanceOpenFileBySelApp_ = std::make_shared<TARNOpenIn>();
    interfanceOpenFileBySelApp_->SetmyParentViewControllerDelegate(
        navigationController(), std::static_pointer_cast<UIDocumentInteractionControllerDelegate>(self()));
    if (actualToolBarView_ && actualToolBarView_->superviewPointer()) {
        interfanceOpenFileBySelApp_->setViewRect(actualToolBarView_->superviewPointer()->frame());
    }
    if (interfanceOpenFileBySelApp_->SelectAppToOpenFile(path)) {
        TARNOpenIn::setCurrentOpenIn(interfanceOpenFileBySelApp_);
        return;
    }
    auto alert = std::make_shared<UIAlertView>(localized("Alert_Title_Info_Key"),
                                               localized("Alert_Message_NoSupportOpenIn_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>{}, localized("Alert_Button_OK_Key"));
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CAlbumBrowserViewController::documentInteractionControllerWillBeginSendingToApplication(
    UIDocumentInteractionController&, const std::string&) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    isBeginSendToApps_ = true;
    ControlLoadingPageIsLoading(true);
}

void CAlbumBrowserViewController::documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController&) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    // A menu closed without choosing an app has not put the loading page up, so there is nothing
    // to take down.
    if (isBeginSendToApps_) ControlLoadingPageIsLoading(false);
}

void CAlbumBrowserViewController::documentInteractionControllerDidEndSendingToApplication(
    UIDocumentInteractionController& controller, const std::string&) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    isBeginSendToApps_ = false;
    // The controller is cut off before the opener is released, so it sends nothing more to this
    // browser; the next open-in makes a new opener.
    controller.setDelegate({});
    interfanceOpenFileBySelApp_.reset();
    ControlLoadingPageIsLoading(false);
}

// ---- share ----

void CAlbumBrowserViewController::sharedBtnClicked() {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    auto item = currentAlbumAssetItem();
    if (!item) return;
    if (!item->isVideo()) {
        // A picture still loading has nothing to share yet: the button does
        // nothing until the page shows it.
        if (item->isLoading() || !item->assetImage()) return;
        showShare({UIActivityItem::picture(item->assetImage())});
        return;
    }
    PHVideoRequestOptions options;
    // Lets the library download a video that is stored only in iCloud.
    options.networkAccessAllowed = true;
    options.deliveryMode = PHVideoRequestOptions::DeliveryMode::Automatic;
    options.version = PHVideoRequestOptions::Version::Current;
    std::weak_ptr<CAlbumBrowserViewController> weak = self();
    // Answered on a worker; the sheet is shown from the main queue. A video
    // without a file has nothing to share.
    PHImageManager::defaultManager()->requestAVAssetForVideo(
        item->libAsset(), options, [weak](const std::shared_ptr<AVURLAsset>& asset, const PHImageResultInfo&) {
            const std::optional<std::string> file = asset ? asset->resolvedFilePath() : std::nullopt;
            if (!file) return;
            // The path is copied into the closure because it has to outlast this handler; a
            // browser closed while the video was being fetched shows no sheet.
            RunLoop::main().post([weak, file = *file] {
                if (auto s = weak.lock()) s->showShare({UIActivityItem::fileURL(file)});
            });
        });
}

void CAlbumBrowserViewController::showShare(std::vector<UIActivityItem> items) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    auto sheet = std::make_shared<UIActivityViewController>(std::move(items), std::vector<std::shared_ptr<UIActivity>>{});
    sheet->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    popover->setSourceView(toolBarControl_);
    if (toolBarControl_) popover->setSourceRect(toolBarControl_->frame());
    // A popover needs an anchor: with the arrow pointing down it sits above the toolbar.
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    presentViewController(sheet, true);
}

// ---- loading page ----

void CAlbumBrowserViewController::ControlLoadingPageIsLoading(bool loading) {
    QUILL_MAIN_THREAD("CAlbumBrowserViewController");
    ExportScreenSupport::LoadingLook look;
    look.label = localized("HUD_Title_Key");
    look.animatedHide = true;
    look.delegate = std::static_pointer_cast<ProgressHUDDelegate>(self());
    // The HUD pointer is the browser's own member, handed over for both showing and hiding, so
    // that a later call works on the same page and the destructor can find one that is still up.
    ExportScreenSupport::showLoadingPage(*this, loadingHUB_, loading, look);
}
