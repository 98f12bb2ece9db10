/*
 * Works out a browser's navigation buttons and bottom toolbar from its mode and its table's edit
 * state. The small predicates read the mode, and refreshNavButton and reloadToolBar turn their
 * answers into items whose taps go back to the browser. When marks change, followMarks updates the
 * toolbar items and the Select All caption in place, without building a new toolbar. The caption
 * lives in the toolbar for the picker modes and in the navigation bar otherwise.
 */
#include "remote/CFileTableBars.h"

#include "core/CFileObject.h"
#include "platform/services/Device.h"
#include "platform/ui/UINavigationController.h"
#include "remote/CFileTableViewController.h"
#include "shell/CAppDelegate.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarControl.h"

using namespace platform;

namespace {
using Browser = CFileTableViewController;

// A titled navigation-bar item that calls the browser's method.
std::shared_ptr<UIBarButtonItem> barItem(Browser& browser, const std::string& title, void (Browser::*method)()) {
    // The browser's own navigation item holds this button, so a strong reference would keep the
    // browser alive; a tap after it is gone does nothing. shared_from_this needs a browser already
    // owned by a shared_ptr, so this cannot run from its constructor.
    std::weak_ptr<Browser> weak = std::static_pointer_cast<Browser>(browser.shared_from_this());
    return UIBarButtonItem::itemWithTitle(title, UIBarButtonItemStyle::Plain, [weak, method](UIBarButtonItem&) {
        if (auto self = weak.lock()) ((*self).*method)();
    });
}
}  // namespace

bool CFileTableBars::isPickerMode() const {
    const uint64_t mode = browser_.controllerMode();
    // The whole mode is compared, not a single bit: a mode that adds any other bit to one of these
    // values is no picker.
    return mode == Browser::kModeUploadTo || mode == Browser::kModeDownloadFrom;
}

bool CFileTableBars::isNeedNavBackButton() const {
    if (!(browser_.controllerMode() & Browser::kModeBackButton)) return false;
    auto nav = browser_.navigationController();
    // The first controller of the stack has nothing to go back to, so it gets no back button even
    // when its mode asks for one.
    return nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() != &browser_;
}

bool CFileTableBars::isNeedNavCloseButton() const {
    return (browser_.controllerMode() & (Browser::kModeCloseButton | Browser::kModePresentedFlow)) != 0;
}

bool CFileTableBars::isNeedNavEditButton() const {
    if (isPickerMode()) return false;
    return (browser_.controllerMode() & Browser::kModeEditButton) != 0;
}

bool CFileTableBars::isShowNavSelectAllButton() const {
    if (isPickerMode() || !isNeedNavEditButton()) return false;
    // The loaded check comes first so that the table is not asked for before the view exists.
    return browser_.isViewLoaded() && browser_.tableView()->isEditing();
}

bool CFileTableBars::isNeedToolBar() const { return (browser_.controllerMode() & Browser::kModeToolbar) != 0; }

void CFileTableBars::refreshNavButton() {
    auto item = browser_.navigationItem();
    if (isShowNavSelectAllButton()) {
        // Select All takes the left side, so the back button is hidden while rows are being marked
        // and returns in the other branch.
        item->setLeftBarButtonItems({barItem(browser_, selectAllTitle_, &Browser::selectAllButtonClicked)});
        item->setHidesBackButton(true);
    } else {
        item->setLeftBarButtonItems({});
        item->setHidesBackButton(!isNeedNavBackButton());
    }
    std::vector<std::shared_ptr<UIBarButtonItem>> right;
    if (isNeedNavCloseButton()) {
        auto close = barItem(browser_, "", &Browser::closeButtonClicked);
        close->setImage(UIImage::imageNamed("close"));
        // Close is added before edit or Done; UIKit places the first right item nearest the edge.
        right.push_back(close);
    }
    if (isNeedNavEditButton()) {
        if (browser_.isViewLoaded() && browser_.tableView()->isEditing()) {
            const std::string done = Browser::localized("NavBar_Button_Done_Key");
            right.push_back(barItem(browser_, done, &Browser::doneButtonClicked));
        } else {
            auto edit = barItem(browser_, "", &Browser::editButtonClicked);
            edit->setImage(UIImage::imageNamed("edit"));
            right.push_back(edit);
        }
    }
    item->setRightBarButtonItems(right);
}

void CFileTableBars::reloadToolBar() {
    auto nav = std::dynamic_pointer_cast<CNavigationController>(browser_.navigationController());
    // The holder is cleared before the mode is checked, so a browser that wants no toolbar does
    // not leave an earlier one showing.
    if (nav) nav->clearToolbarBannerSubItem();
    if (!isNeedToolBar()) return;
    toolBarControl_.reset();
    const double width = CAppDelegate::isRunningOnIPhoneDevice() ? Device::currentDevice().screenWidth()
                                                                 : browser_.view()->frame().width();
    auto table = browser_.tableView();
    int64_t style = 1;
    struct Item {
        int64_t tag;
        std::vector<std::string> captions;  // one per look
        std::string image;                  // the normal image; "_c" pressed, "_d" disabled
    };
    std::vector<Item> items;
    if (browser_.controllerMode() == Browser::kModeDownloadFrom) {
        style = 2;
        // The two captions are looks 0 and 1 of one item; checkToolBarSelectAllStatus switches
        // between them by index.
        items = {{Browser::kTagSelectAll, {"Toolbar_Button_SelectAll_Key", "Toolbar_Button_UnselectAll_Key"}, ""},
                 {Browser::kTagDownload, {"Toolbar_Button_Download_Key"}, ""}};
        // The picker modes set the edit state themselves: downloading needs rows that can be
        // marked, uploading does not. Both are tested before isEditing, so an earlier edit state
        // cannot choose their items.
        table->setEditing(true, false);
    } else if (browser_.controllerMode() == Browser::kModeUploadTo) {
        style = 3;
        items = {{Browser::kTagUpload, {"Toolbar_Button_Upload_Key"}, ""}};
        table->setEditing(false, false);
    } else if (table->isEditing()) {
        items = {{Browser::kTagDownload, {"Toolbar_Button_Download_Key"}, "download"},
                 {Browser::kTagRename, {"Toolbar_Button_Rename_Key"}, "rename"},
                 {Browser::kTagDelete, {"Toolbar_Button_Delete_Key"}, "delete"}};
    } else {
        items = {{Browser::kTagNewFolder, {"Toolbar_Button_Create_Key"}, "add_folder"},
                 {Browser::kTagUpload, {"Toolbar_Button_Upload_Key"}, "upload"}};
    }
    std::vector<CToolBarControl::ItemLook> looks;
    for (const auto& entry : items) {
        // An entry without an image uses one background for all its states. With an image the
        // names are derived: "rename" gives "rename_c" pressed, "rename" normal and "rename_d"
        // disabled.
        const bool wide = entry.image.empty();
        const std::string bg = "toolbar_type_label_bg2";
        looks.push_back({static_cast<uint64_t>(entry.tag), entry.captions, wide ? bg : entry.image + "_c",
                         wide ? bg : entry.image, wide ? bg : entry.image + "_d"});
    }
    toolBarControl_ = CToolBarControl::toolbarWithItems(
        Rect(0, 0, width, 50), style, looks,
        std::static_pointer_cast<CToolBarItemDelegate>(std::static_pointer_cast<Browser>(browser_.shared_from_this())));
    // While the navigation controller is still loading its own view there is
    // no holder yet; the toolbar is put in place when the browser appears.
    if (nav && nav->toolbarBannerView()) nav->toolbarBannerView()->addSubview(toolBarControl_);
    // The new items do not know which rows are marked, so their enabled states are set at once.
    checkToolBarRenameStatus();
}

int64_t CFileTableBars::toolbarStyle() const { return toolBarControl_ ? toolBarControl_->toolBarStyle() : 0; }

std::optional<CFileTableBars::ToolbarItem> CFileTableBars::toolbarItemWithTag(int64_t tag) const {
    auto item = toolBarControl_ ? toolBarControl_->toolBarItemWithTag(static_cast<uint64_t>(tag)) : nullptr;
    if (!item) return std::nullopt;
    return ToolbarItem{item->currentConfigIndex(), item->isEnable()};
}

void CFileTableBars::checkToolBarRenameStatus() {
    if (!toolBarControl_) return;
    bool folder = false;
    const int64_t n = browser_.selectedCount(&folder);
    // Tags that the current toolbar lacks are skipped, so this can run for every toolbar, even one
    // with none of the three items.
    auto enable = [&](int64_t tag, bool on) {
        if (auto item = toolBarControl_->toolBarItemWithTag(static_cast<uint64_t>(tag))) item->itemEnable(on);
    };
    // With two files marked, Rename is off while Delete and Download are on; if one of the two is
    // a folder, Download goes off as well.
    enable(Browser::kTagRename, n == 1);
    enable(Browser::kTagDelete, n >= 1);
    enable(Browser::kTagDownload, n >= 1 && !folder);
}

void CFileTableBars::checkToolBarSelectAllStatus() {
    const bool any = browser_.selectedCount(nullptr) > 0;
    if (isPickerMode()) {
        auto item = toolBarControl_ ? toolBarControl_->toolBarItemWithTag(static_cast<uint64_t>(Browser::kTagSelectAll))
                                    : nullptr;
        if (item) item->changeConfigByIndex(any ? 1 : 0);
        return;
    }
    // The title must be set before the refresh, because the button takes its title when it is
    // made.
    selectAllTitle_ = Browser::localized(any ? "Toolbar_Button_UnselectAll_Key" : "Toolbar_Button_SelectAll_Key");
    refreshNavButton();
}

void CFileTableBars::followMarks() {
    checkToolBarRenameStatus();
    checkToolBarSelectAllStatus();
}
