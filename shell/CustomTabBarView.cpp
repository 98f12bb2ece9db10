/*
 * Lays tab items side by side in a bottom view and tracks which one is current. setTabBarItems
 * builds the row and makes the bar each item's delegate; a tap then comes back through
 * touchUpSide, which moves the selection and passes the index on. The item list holds the items
 * strongly, and curItem_ refers to one of them weakly.
 */
#include "shell/CustomTabBarView.h"

using namespace platform;

std::shared_ptr<CustomTabBarView> CustomTabBarView::initWithFrame(const Rect& frame) {
    auto bar = std::make_shared<CustomTabBarView>(frame);
    bar->addSubview(bar->tabBarBottomView_);
    bar->tabBarBottomView_->addSubview(bar->tabBarBGImageView_);
    return bar;
}

CustomTabBarView::CustomTabBarView(const Rect& frame) : UIView(frame) {
    setBackgroundColor(Color::clearColor());
    tabBarBottomView_ = std::make_shared<UIView>(
        Rect(0, frame.height() - kBottomHeight, frame.width(), kBottomHeight));
    tabBarBGImageView_ = std::make_shared<UIImageView>(tabBarBottomView_->bounds());
    tabBarBGImageView_->setBackgroundColor(Color::clearColor());
}

void CustomTabBarView::setTabBarItems(const std::vector<std::shared_ptr<UIView>>& items) {
    for (auto& item : cTabBarItems_) item->removeFromSuperview();
    cTabBarItems_.clear();
    curItem_.reset();
    for (const auto& entry : items) {
        // The cast drops null entries and views of another type, so indexes count kept items:
        // item, plain view, item gives tags 0 and 1.
        if (auto item = std::dynamic_pointer_cast<CustomTabBarItem>(entry)) cTabBarItems_.push_back(item);
    }
    if (!cTabBarItems_.empty()) {
        const Rect area = tabBarBottomView_->bounds();
        const size_t count = cTabBarItems_.size();
        // With an area 320 wide and four items each gets 80, and the frames start at 0, 80, 160
        // and 240.
        const double width = area.width() / static_cast<double>(count);
        std::weak_ptr<CustomTabBarItemDelegate> self =
            std::static_pointer_cast<CustomTabBarView>(shared_from_this());
        for (size_t i = 0; i < count; ++i) {
            auto& item = cTabBarItems_[i];
            item->setItemDelegate(self);
            item->setIndexTag(static_cast<int64_t>(i));
            if (count == 2) {
                item->setHorizontalAlignment(i == 0 ? CustomTabBarItem::kAlignLeft : CustomTabBarItem::kAlignRight);
            }
            tabBarBottomView_->addSubview(item);
            item->setFrame(Rect(width * static_cast<double>(i), area.y(), width, area.height()));
            item->refreshItem();
        }
        curItem_ = cTabBarItems_.front();
        cTabBarItems_.front()->setSelected(true);
    }
    layoutViewFrame();
}

void CustomTabBarView::layoutViewFrame() {
    tabBarBottomView_->setFrame(bounds());
    tabBarBGImageView_->setFrame(tabBarBottomView_->bounds());
}

void CustomTabBarView::touchUpSide(CustomTabBarItem& item) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // The old item is deselected before curItem_ is replaced; afterwards the bar would have no
    // reference left to tell which one it was.
    if (auto current = curItem_.lock()) current->setSelected(false);
    curItem_ = std::static_pointer_cast<CustomTabBarItem>(item.shared_from_this());
    delegate->tabBarDidSelectedIndex(item.indexTag());
}
