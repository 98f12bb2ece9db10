/*
 * Runs the progress screen as a router between the task centre and two tabs: each incoming task is
 * sent to the upload or the download tab by its mode bits. The screen lays its own tab bar over
 * the platform's one and keeps the two frames equal. Its More menu offers operations for the
 * selected tab, and the chosen operation's bits decide which tab carries it out. Tab 0 is upload
 * and tab 1 is download, an order the controllers, the bar items and the menu all share. The tabs
 * are created by initViewController, and much of the code uses them without a null check.
 */
#include "remote/CTaskTabVarViewController.h"

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIInterfaceOrientation.h"
#include "platform/ui/UINavigationController.h"
#include "remote/CDownloadTaskViewController.h"
#include "remote/CUploadTaskViewController.h"
#include "shell/CNavigationController.h"
#include "transfer/CTaskObject.h"

using namespace platform;

namespace {
std::string taskTabVarLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

bool isPad() { return Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad; }

}  // namespace

// The instance owner gets initViewController as the maker, so the shared screen comes with both
// tabs already in place.
std::shared_ptr<CTaskTabVarViewController> CTaskTabVarViewController::sharedProgress() {
    return platform::InstanceOwner::shared<CTaskTabVarViewController>(initViewController);
}

CTaskTabVarViewController::CTaskTabVarViewController() = default;

// Builds a complete screen; the constructor alone leaves both tab pointers null. The tabs'
// interface file is registered before either tab is made.
std::shared_ptr<CTaskTabVarViewController> CTaskTabVarViewController::initViewController() {
    CBaseProgressViewController::registerInterfaceFile();
    auto screen = std::make_shared<CTaskTabVarViewController>();
    screen->uploadController_ = std::make_shared<CUploadTaskViewController>();
    screen->downloadController_ = std::make_shared<CDownloadTaskViewController>();
    // The order fixes the indexes: upload becomes 0 and download 1, which moreBtnClicked and
    // makeCustomTabBar rely on.
    screen->setViewControllers({screen->uploadController_, screen->downloadController_});
    return screen;
}

// The upload bit is tested first, so a task carrying both modes would go to the upload tab. The
// pointer returned does not own the tab, and null means the task has no direction.
CBaseProgressViewController* CTaskTabVarViewController::tabOfTask(const CTaskObject& task) const {
    if (task.checkTaskMode(CTaskObject::kModeUpload)) return uploadController_.get();
    if (task.checkTaskMode(CTaskObject::kModeDownload)) return downloadController_.get();
    return nullptr;
}

void CTaskTabVarViewController::addTaskCell(const std::shared_ptr<CTaskObject>& task) {
    if (!task) return;
    if (auto* tab = tabOfTask(*task)) tab->addTaskCell(task);
}

// Sorts the batch first so that each tab gets its rows in one call, in their original order. For
// example upload A, download B, null, upload C gives the upload tab A and C and the download tab
// B. A tab without new tasks still gets a call with an empty list.
void CTaskTabVarViewController::addTaskCells(const std::vector<std::shared_ptr<CTaskObject>>& tasks) {
    std::vector<std::shared_ptr<CTaskObject>> uploads;
    std::vector<std::shared_ptr<CTaskObject>> downloads;
    for (const auto& task : tasks) {
        if (!task) continue;
        auto* tab = tabOfTask(*task);
        if (tab == uploadController_.get()) uploads.push_back(task);
        if (tab == downloadController_.get()) downloads.push_back(task);
    }
    if (uploadController_) uploadController_->addTaskCells(uploads);
    if (downloadController_) downloadController_->addTaskCells(downloads);
}

void CTaskTabVarViewController::deleteTaskCell(const std::shared_ptr<CTaskObject>& task) {
    if (!task) return;
    if (auto* tab = tabOfTask(*task)) tab->deleteTaskCell(task);
}

// Both tabs must exist here, which holds for a screen made by initViewController.
void CTaskTabVarViewController::enterFroeground() {
    uploadController_->enterFroeground();
    downloadController_->enterFroeground();
}

void CTaskTabVarViewController::viewDidLoad() {
    setTitle(taskTabVarLocalized("Progress_Title_Key"));
    // The bar buttons belong to this screen's navigation item, so handlers holding a strong
    // pointer would keep the screen alive in a cycle.
    std::weak_ptr<CTaskTabVarViewController> weak =
        std::static_pointer_cast<CTaskTabVarViewController>(shared_from_this());
    auto item = navigationItem();
    item->setLeftBarButtonItem(UIBarButtonItem::itemWithTitle(taskTabVarLocalized("NavBar_Button_More_Key"),
                                                              UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
                                                                  if (auto s = weak.lock()) s->moreBtnClicked();
                                                              }));
    item->setRightBarButtonItems({UIBarButtonItem::itemWithTitle(taskTabVarLocalized("NavBar_Button_Close_Key"),
                                                                 UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
                                                                     if (auto s = weak.lock()) s->closeBtnClicked();
                                                                 })});
    tabBar()->setTranslucent(true);
    tabBar()->setBarStyle(UIBarStyle::Default);
}

// The bar is styled at each appearance rather than once, because the screen may sit in a different
// navigation controller each time it is opened. Both tabs then refresh their data, which
// viewDidDisappear had them unload.
void CTaskTabVarViewController::viewWillAppear(bool) {
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        bar->setTranslucent(true);
        bar->setTintColor(Color::whiteColor());
        bar->setBackgroundImage(UIImage::imageNamed(isPad() ? "pad_present_nav_bar_bg" : "nav_bar_bg"));
        if (auto strip = std::dynamic_pointer_cast<CNavigationController>(nav)) strip->unUseToolbarBanner();
    }
    // Stays null when no platform bar was found, so the next appearance tries again.
    if (!customTabBarView_) makeCustomTabBar();
    uploadController_->refreshDataSource();
    downloadController_->refreshDataSource();
}

// Covers the platform's tab bar with a custom one of the same frame. The platform bar stays in
// place underneath and serves as the reference for position and size.
void CTaskTabVarViewController::makeCustomTabBar() {
    std::shared_ptr<UITabBar> platformBar;
    for (auto& sub : view()->subviews()) {
        // The assignment inside the condition is intended: a failed cast leaves platformBar null,
        // so after the loop it is either the first tab bar found or null.
        if ((platformBar = std::dynamic_pointer_cast<UITabBar>(sub))) break;
    }
    if (!platformBar) return;
    auto bar = CustomTabBarView::initWithFrame(platformBar->frame());
    bar->tabBarBGImageView()->setImage(UIImage::imageNamed(isPad() ? "pad_present_tabbar_bg" : "tool_bar_bg"));
    std::vector<std::shared_ptr<UIView>> items;
    // Items follow the order of the tabs, since tabBarDidSelectedIndex hands the reported index
    // straight to setSelectedIndex. The selected picture's name is the normal one plus "_c", so
    // "upload" pairs with "upload_c".
    for (const auto& [key, image] : {std::pair<const char*, const char*>{"Toolbar_Button_Upload_Key", "upload"},
                                     std::pair<const char*, const char*>{"Toolbar_Button_Download_Key", "download"}}) {
        auto item = CustomTabBarItem::initWithFrame(Rect(0, 0, 50, 50));
        item->setItemNormalTitle(taskTabVarLocalized(key));
        item->setItemSelTitle(taskTabVarLocalized(key));
        item->setItemNormalTitleColor(Color::whiteColor());
        item->setItemSelTitleColor(Color::whiteColor());
        item->setItemNormalImage(UIImage::imageNamed(image));
        item->setItemSelImage(UIImage::imageNamed(std::string(image) + "_c"));
        items.push_back(item);
    }
    bar->setTabBarItems(items);
    // Two casts are needed: the first goes down from the shared base pointer to this class, the
    // second up to the delegate interface, which is unrelated to that base.
    bar->setDelegate(std::static_pointer_cast<CustomTabBarDelegate>(
        std::static_pointer_cast<CTaskTabVarViewController>(shared_from_this())));
    // Inserted directly above the platform bar in the same parent, so both frames use the same
    // coordinates.
    if (auto holder = platformBar->superview()) holder->insertSubviewAboveSubview(bar, platformBar);
    customTabBarView_ = bar;
}

// Layout can move or resize the platform bar, for instance on rotation, so its frame is copied
// again after each pass. Before the first appearance there is no custom bar and nothing to do.
void CTaskTabVarViewController::viewDidLayoutSubviews() {
    if (!customTabBarView_) return;
    for (auto& sub : view()->subviews()) {
        if (auto platformBar = std::dynamic_pointer_cast<UITabBar>(sub)) {
            customTabBarView_->setFrame(platformBar->frame());
            return;
        }
    }
}

// An open menu may hang on the navigation controller's view instead of this one, so it is removed
// explicitly. The tabs then let go of their history objects until the screen appears again.
void CTaskTabVarViewController::viewDidDisappear(bool) {
    if (moreViewController_) {
        if (auto v = moreViewController_->viewIfLoaded()) v->removeFromSuperview();
        moreViewController_.reset();
    }
    uploadController_->unloadHistoryObjects();
    downloadController_->unloadHistoryObjects();
}

uint64_t CTaskTabVarViewController::supportedInterfaceOrientations() const {
    return isPad() ? UIInterfaceOrientationMaskLandscape
                   : (UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown);
}

void CTaskTabVarViewController::closeBtnClicked() { dismissViewControllerAnimated(true); }

// Opens the menu with the operations of the selected tab. The values are combined bits: 9, 10, 12
// and 44 share bit 8, while 17, 18, 20 and 52 share bit 16. The last entry, 60, is 32 + 16 + 8 +
// 4, holds both of those bits and is offered on either tab.
void CTaskTabVarViewController::moreBtnClicked() {
    std::vector<uint64_t> operations;
    if (selectedIndex() == 0) operations = {9, 10, 12, 44};
    else if (selectedIndex() == 1) operations = {17, 18, 20, 52};
    operations.push_back(60);
    auto nav = navigationController();
    // Placed on the navigation controller's view when there is one, so the menu covers the
    // navigation bar as well.
    auto host = nav ? nav->view() : view();
    // A second press replaces the menu. The old view must come off first, or it would stay on the
    // host after its controller is dropped; viewIfLoaded avoids loading a view just to remove it.
    if (moreViewController_) {
        if (auto v = moreViewController_->viewIfLoaded()) v->removeFromSuperview();
    }
    moreViewController_ = CProgressMoreViewController::initWithOperations(std::move(operations));
    moreViewController_->setDelegate(
        std::static_pointer_cast<CProgressMoreOperationDelegate>(
            std::static_pointer_cast<CTaskTabVarViewController>(shared_from_this())));
    auto menuView = moreViewController_->view();
    menuView->setFrame(host->bounds());
    host->addSubview(menuView);
}

// Two separate tests, not an either-or: an operation with both tab bits set is started on both
// tabs.
void CTaskTabVarViewController::CProgressMoreOperationDidSelectedOperation(uint64_t operation) {
    if (operation & CBaseProgressViewController::kOperationUploadTab) uploadController_->startMoreOperationWithType(operation);
    if (operation & CBaseProgressViewController::kOperationDownloadTab) {
        downloadController_->startMoreOperationWithType(operation);
    }
}

void CTaskTabVarViewController::CProgressMoreOperationCanceledSelect() {
    if (!moreViewController_) return;
    // The extra reference keeps the menu controller alive until this method returns, as the call
    // may come from the menu itself.
    auto keep = moreViewController_;
    if (auto v = keep->viewIfLoaded()) v->removeFromSuperview();
    moreViewController_.reset();
}
