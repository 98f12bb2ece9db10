/*
 * Keeps the local browser's navigation-bar buttons and bottom toolbar in step with edit mode and
 * with the marks on the rows. The table's editing flag is the mode: editBtnClicked reads it, swaps
 * the buttons and the toolbar, and flips it last. Both toolbar builders empty the navigation
 * controller's banner, may replace toolBar_, and finish in installToolbar, which puts the bar up
 * and applies the current mark count. The marks live in the browser's lists and are read through
 * CFileMarks, so nothing here caches a selection.
 */
#include "local/CLocalFileBars.h"

#include <algorithm>

#include "core/CFileObject.h"
#include "local/CLocalFileViewController.h"
#include "platform/services/Device.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "shell/CAppDelegate.h"
#include "shell/CFileMarks.h"
#include "shell/CListEditBar.h"
#include "shell/CListSelectionToolbar.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarControl.h"

using namespace platform;

namespace {
using Browser = CLocalFileViewController;
}  // namespace

double CLocalFileBars::toolbarWidth() const {
    return CAppDelegate::isRunningOnIPhoneDevice() ? Device::currentDevice().screenWidth()
                                                   : browser_.view()->frame().width();
}

// The status check reads toolBar_ and not the argument, so callers assign toolBar_ first. With no
// toolbar or no banner the bar is not put up, yet the Select All title is still refreshed.
void CLocalFileBars::installToolbar(const std::shared_ptr<CToolBarControl>& toolbar) {
    auto nav = browser_.navigation();
    if (toolbar && nav && nav->toolbarBannerView()) nav->toolbarBannerView()->addSubview(toolbar);
    checkToolbarItemsStatus();
}

void CLocalFileBars::configureNormalToolbar() {
    QUILL_MAIN_THREAD("CLocalFileBars");
    if (auto nav = browser_.navigation()) nav->clearToolbarBannerSubItem();
    const double width = toolbarWidth();
    toolBar_ = CToolBarControl::toolbarWithItems(
        Rect(0, 0, width, 50), 1,
        {{Browser::kTagNewFolder, {"Toolbar_Button_Create_Key"}, "add_folder_c", "add_folder", "add_folder_d", true},
         {Browser::kTagDownload, {"Toolbar_Button_Download_Key"}, "download_c", "download", "download", true}},
        std::static_pointer_cast<CToolBarItemDelegate>(browser_.self()));
    installToolbar(toolBar_);
}

void CLocalFileBars::configureEditModeToolbar() {
    QUILL_MAIN_THREAD("CLocalFileBars");
    if (auto nav = browser_.navigation()) nav->clearToolbarBannerSubItem();
    const double width = toolbarWidth();
    auto delegate = std::static_pointer_cast<CToolBarItemDelegate>(browser_.self());
    if (browser_.isPickerMode()) {
        toolBar_ = CListSelectionToolbar::pickerToolbar(width, 50, delegate);
    } else if (browser_.controllerMode_ != Browser::kModeMoveTo) {
        // In move-to mode neither branch runs: toolBar_ keeps what it held, and installToolbar
        // puts that back on the banner just emptied.
        toolBar_ = CToolBarControl::toolbarWithItems(
            Rect(0, 0, width, 50), 1,
            {{Browser::kTagUpload, {"Toolbar_Button_Upload_Key"}, "upload_c", "upload", "upload_d", true},
             {Browser::kTagRename, {"Toolbar_Button_Rename_Key"}, "rename_c", "rename", "rename_d", false},
             {Browser::kTagMove, {"Toolbar_Button_Move_Key"}, "move_to_c", "move_to", "move_to_d", false},
             {Browser::kTagShare, {"Toolbar_Button_Share_Key"}, "share_c", "share", "share_d", true},
             {Browser::kTagDelete, {"Toolbar_Button_Delete_Key"}, "delete_c", "delete", "delete_d", true}},
            delegate);
    }
    installToolbar(toolBar_);
}

void CLocalFileBars::checkToolbarItemsStatus() {
    QUILL_MAIN_THREAD("CLocalFileBars");
    const int64_t count = CFileMarks::count(browser_.currentList());
    if (toolBar_) CListSelectionToolbar::followMarks(*toolBar_, count);
    if (!browser_.isPickerMode() && browser_.isViewLoaded() && browser_.tableView()->isEditing() &&
        selectAllBarBtnItem_) {
        // The title follows the marks and not the last tap: 3 marked rows ask for the key of true,
        // 0 for the key of false.
        selectAllBarBtnItem_->setTitle(Browser::localized(CListEditBar::selectAllTitleKey(count != 0)));
    }
}

void CLocalFileBars::showEditButton() {
    std::weak_ptr<CLocalFileViewController> weak = browser_.self();
    browser_.navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithImage(
        UIImage::imageNamed("edit"), UIBarButtonItemStyle::Plain,
        CListEditBar::action(weak, &Browser::editBtnClicked)));
}

void CLocalFileBars::editBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileBars");
    auto table = browser_.tableView();
    const bool editing = table->isEditing();
    auto item = browser_.navigationItem();
    std::weak_ptr<CLocalFileViewController> weak = browser_.self();
    if (editing) {
        CListEditBar::leave(*item);
        selectAllBarBtnItem_.reset();
        showEditButton();
        CFileMarks::clear(*browser_.fileArray_);
        configureNormalToolbar();
    } else {
        selectAllBarBtnItem_ = CListEditBar::enter(*item, Browser::localized(CListEditBar::selectAllTitleKey(false)),
                                                   weak, &Browser::selectAllBtnClicked, &Browser::editBtnClicked);
        configureEditModeToolbar();
    }
    CFileMarks::clear(browser_.currentList());
    // The flag flips after the toolbar is built. On entering, the status check inside the builder
    // still sees a table that is not editing and leaves the new title alone; on leaving,
    // selectAllBarBtnItem_ is already reset, which has the same effect.
    table->setEditing(!editing, false);
    RunLoop::main().performAfterDelay(browser_.shared_from_this(), 0.2, [weak] {
        if (auto s = weak.lock()) s->reloadTableView();
    });
}

void CLocalFileBars::selectAllBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileBars");
    // The key takes the opposite of the result: when rows were marked, toggling has cleared them.
    // The status check below then sets the title again from a fresh count while the table is
    // editing.
    const bool any = CFileMarks::toggleAll(browser_.currentList());
    if (!browser_.isPickerMode() && selectAllBarBtnItem_) {
        selectAllBarBtnItem_->setTitle(Browser::localized(CListEditBar::selectAllTitleKey(!any)));
    }
    checkToolbarItemsStatus();
    browser_.reloadTableView();
}
