#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UIView.h"
#include "shell/CToolBarItem.h"

// The bottom toolbar of a screen: a row of equal-width items over a
// background picture ("tool_bar_bg" unless the screen sets another). Every
// item it makes takes the toolbar's style. Screens make it 50 points high and
// as wide as their view and put it into their navigation controller's
// toolbar holder.
class CToolBarControl : public platform::UIView {
public:
    static std::shared_ptr<CToolBarControl> initWithFrame(const platform::Rect& frame);
    static std::shared_ptr<CToolBarControl> initWithFrameWithStyle(const platform::Rect& frame, int64_t style);
    // One item of toolbarWithItems: its tag, one look per caption key (the
    // key's text in "InfoPlist"), its pictures when pressed, normal and
    // disabled (labels white, white and grey), and whether it starts enabled.
    struct ItemLook {
        uint64_t tag = 0;
        std::vector<std::string> captionKeys;
        std::string pressed, normal, disabled;
        bool enabled = true;
    };
    // A toolbar of that style with the items, left to right, each telling
    // the delegate.
    static std::shared_ptr<CToolBarControl> toolbarWithItems(const platform::Rect& frame, int64_t style,
                                                             const std::vector<ItemLook>& items,
                                                             const std::shared_ptr<CToolBarItemDelegate>& delegate);
    // Use the factories: the background view is added once the toolbar is shared.
    CToolBarControl(const platform::Rect& frame, int64_t style);

    std::shared_ptr<CToolBarItem> addToolBarItem();
    // Lays the items out, W / n wide each, left to right.
    void refleshToolBar();
    // Takes the width (a screen's view, once it has its size) and lays its
    // items out again when it changes.
    void fitToWidth(double width);
    // The leftmost item with the tag; empty when none.
    std::shared_ptr<CToolBarItem> toolBarItemWithTag(uint64_t tag) const;
    const std::vector<std::shared_ptr<CToolBarItem>>& toolBarItems() const { return itemArray_; }
    std::shared_ptr<platform::UIImageView> backgroundImageView() const { return backgroundImageView_; }
    int64_t toolBarStyle() const { return toolBarStyle_; }

    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<CToolBarItem>> itemArray_;
    std::shared_ptr<platform::UIImageView> backgroundImageView_;
    int64_t toolBarStyle_ = 1;
};
