#include "shell/CListSelectionToolbar.h"

#include <string>

#include "shell/CToolBarControl.h"
#include "shell/CToolBarItem.h"

std::shared_ptr<CToolBarControl> CListSelectionToolbar::pickerToolbar(
    double width, double height, const std::shared_ptr<CToolBarItemDelegate>& delegate) {
    const std::string bg = "toolbar_type_label_bg2";
    return CToolBarControl::toolbarWithItems(
        platform::Rect(0, 0, width, height), 2,
        {{kTagSelectAll, {"Toolbar_Button_SelectAll_Key", "Toolbar_Button_UnselectAll_Key"}, bg, bg, bg},
         {kTagUpload, {"Toolbar_Button_Upload_Key"}, bg, bg, bg}},
        delegate);
}

void CListSelectionToolbar::followMarks(CToolBarControl& toolbar, int64_t marked) {
    for (const auto& item : toolbar.toolBarItems()) {
        switch (item->itemTag()) {
        case kTagUpload:
        case kTagDelete:
        case kTagMove:
        case kTagShare: item->itemEnable(marked >= 1); break;
        case kTagRename:
        case kTagOpenIn: item->itemEnable(marked == 1); break;
        case kTagSelectAll: item->changeConfigByIndex(marked >= 1 ? 1 : 0); break;
        default: break;
        }
    }
}
