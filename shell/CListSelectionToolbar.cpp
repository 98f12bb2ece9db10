/*
 * Builds a two-item toolbar and sets the state of toolbar items from one number, the count of
 * marked rows. Items are recognised by their tag alone, so followMarks works on a toolbar with
 * other items or another order, and leaves items with other tags as they are.
 */
#include "shell/CListSelectionToolbar.h"

#include <string>

#include "shell/CListTableViewController.h"
#include "shell/CToolBarControl.h"
#include "shell/CToolBarItem.h"

using List = CListTableViewController;

std::shared_ptr<CToolBarControl> CListSelectionToolbar::pickerToolbar(
    double width, double height, const std::shared_ptr<CToolBarItemDelegate>& delegate) {
    const std::string bg = "toolbar_type_label_bg2";
    return CToolBarControl::toolbarWithItems(
        platform::Rect(0, 0, width, height), 2,
        {{List::kTagSelectAll, {"Toolbar_Button_SelectAll_Key", "Toolbar_Button_UnselectAll_Key"}, bg, bg, bg},
         {List::kTagUpload, {"Toolbar_Button_Upload_Key"}, bg, bg, bg}},
        delegate);
}

void CListSelectionToolbar::followMarks(CToolBarControl& toolbar, int64_t marked) {
    for (const auto& item : toolbar.toolBarItems()) {
        switch (item->itemTag()) {
        case List::kTagUpload:
        case List::kTagDelete:
        case List::kTagMove:
        case List::kTagShare: item->itemEnable(marked >= 1); break;
        case List::kTagRename:
        case List::kTagOpenIn: item->itemEnable(marked == 1); break;
        // The index follows the order of the two titles in pickerToolbar: 0 marked rows pick
        // Select All, 3 marked rows pick Unselect All.
        case List::kTagSelectAll: item->changeConfigByIndex(marked >= 1 ? 1 : 0); break;
        default: break;
        }
    }
}
