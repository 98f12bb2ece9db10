#pragma once
#include <memory>

class CLocalFileViewController;
class CToolBarControl;
namespace platform {
class UIBarButtonItem;
}

// The bars of the local browser: the edit button and, in edit mode, Select
// All and Done; the bottom toolbar of the mode (new folder and download
// when browsing; upload, rename, move, share and delete in edit mode; the
// picker page's Select All and Upload), its items following the number of
// marked rows. Owned by the browser it serves; main thread only.
class CLocalFileBars {
public:
    explicit CLocalFileBars(CLocalFileViewController& browser) : browser_(browser) {}

    std::shared_ptr<CToolBarControl> toolBar() const { return toolBar_; }
    std::shared_ptr<platform::UIBarButtonItem> selectAllBarBtnItem() const { return selectAllBarBtnItem_; }

    void configureNormalToolbar();
    void configureEditModeToolbar();
    void checkToolbarItemsStatus();
    void showEditButton();
    // Enters or leaves edit mode; the marks are cleared either way.
    void editBtnClicked();
    // Marks every shown row, or none when any is marked.
    void selectAllBtnClicked();

private:
    double toolbarWidth() const;
    void installToolbar(const std::shared_ptr<CToolBarControl>& toolbar);

    CLocalFileViewController& browser_;
    std::shared_ptr<CToolBarControl> toolBar_;
    std::shared_ptr<platform::UIBarButtonItem> selectAllBarBtnItem_;
};
