#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CFileTableViewController;
class CToolBarControl;

// The bars of a remote browser: which navigation-bar buttons its mode and
// edit state call for (back, close, edit or Done, Select All), the bottom
// toolbar its mode and edit state call for, and the states of the toolbar's
// items and of the Select All title following the marked rows. Owned by the
// browser it serves; main thread only.
class CFileTableBars {
public:
    explicit CFileTableBars(CFileTableViewController& browser) : browser_(browser) {}

    bool isNeedNavBackButton() const;
    bool isNeedNavCloseButton() const;
    bool isNeedNavEditButton() const;
    bool isShowNavSelectAllButton() const;
    bool isNeedToolBar() const;

    // Puts up the navigation-bar buttons that the mode and edit state call for.
    void refreshNavButton();
    // Makes the toolbar of the mode and edit state and puts it in the
    // navigation controller's toolbar holder.
    void reloadToolBar();
    // Rename wants one marked row, Delete one or more, Download one or more
    // and no folder.
    void checkToolBarRenameStatus();
    // Select All reads Unselect All while any row is marked.
    void checkToolBarSelectAllStatus();
    // Both of the above.
    void followMarks();

    const std::string& selectAllTitle() const { return selectAllTitle_; }
    void setSelectAllTitle(std::string title) { selectAllTitle_ = std::move(title); }
    std::shared_ptr<CToolBarControl> toolBarControl() const { return toolBarControl_; }
    // The toolbar's style; 0 when there is none.
    int64_t toolbarStyle() const;
    // The state of the item of that tag; empty when the toolbar has none.
    struct ToolbarItem {
        uint64_t currentLook = 0;
        bool enabled = true;
    };
    std::optional<ToolbarItem> toolbarItemWithTag(int64_t tag) const;

private:
    bool isPickerMode() const;

    CFileTableViewController& browser_;
    std::string selectAllTitle_;
    std::shared_ptr<CToolBarControl> toolBarControl_;
};
