/*
 * Builds a toolbar from a list of item looks and keeps its items in equal columns over a
 * background picture. The factories create the shared object first and then attach the background,
 * so it lies beneath the items added later. Adding an item puts it in the array and the view tree
 * and starts a new layout; the same layout runs when the view is laid out or when fitToWidth
 * changes the width. The array order is the order on screen, and lookups by tag follow it too.
 */
#include "shell/CToolBarControl.h"

#include "platform/services/Bundle.h"
#include "shell/CToolBarItemConfig.h"

using namespace platform;

std::shared_ptr<CToolBarControl> CToolBarControl::initWithFrame(const Rect& frame) {
    return initWithFrameWithStyle(frame, 1);
}

std::shared_ptr<CToolBarControl> CToolBarControl::initWithFrameWithStyle(const Rect& frame, int64_t style) {
    auto toolbar = std::make_shared<CToolBarControl>(frame, style);
    toolbar->addSubview(toolbar->backgroundImageView_);
    return toolbar;
}

std::shared_ptr<CToolBarControl> CToolBarControl::toolbarWithItems(const Rect& frame, int64_t style,
                                                                   const std::vector<ItemLook>& items,
                                                                   const std::shared_ptr<CToolBarItemDelegate>& delegate) {
    auto bar = initWithFrameWithStyle(frame, style);
    for (const auto& entry : items) {
        auto item = bar->addToolBarItem();
        // Each caption key becomes one look that taps step through. The pictures are the same in
        // all of them, so an item with two keys only alternates its caption.
        for (const auto& key : entry.captionKeys) {
            const std::string caption = Bundle::mainBundle().localizedString(key, "InfoPlist");
            auto look = item->addToolItemConfig();
            look->configSelectImageLabelColor(entry.pressed, caption, Color::whiteColor());
            look->configUnSelectImageLabelColor(entry.normal, caption, Color::whiteColor());
            look->configDisableImageLabelColor(entry.disabled, caption, Color::grayColor());
        }
        item->setDelegate(delegate);
        item->setItemTag(entry.tag);
        // Enabling comes after the looks are added because itemEnable redraws the current look,
        // and with no looks yet it would draw nothing.
        item->itemEnable(entry.enabled);
    }
    return bar;
}

CToolBarControl::CToolBarControl(const Rect& frame, int64_t style) : UIView(frame), toolBarStyle_(style) {
    setAutoresizesSubviews(true);
    backgroundImageView_ = std::make_shared<UIImageView>(Rect(0, 0, frame.width(), frame.height()));
    backgroundImageView_->setImage(UIImage::imageNamed("tool_bar_bg"));
    backgroundImageView_->setAutoresizesSubviews(true);
    setBackgroundColor(Color::clearColor());
}

std::shared_ptr<CToolBarItem> CToolBarControl::addToolBarItem() {
    auto item = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, 64, 25), toolBarStyle_);
    itemArray_.push_back(item);
    addSubview(item);
    refleshToolBar();
    return item;
}

void CToolBarControl::refleshToolBar() {
    backgroundImageView_->setFrame(bounds());
    const size_t count = itemArray_.size();
    // An empty bar has no columns, and the division below needs a count above zero.
    if (count == 0) return;
    const double width = frame().width() / static_cast<double>(count);
    const double height = frame().height();
    for (size_t i = 0; i < count; ++i) {
        // With a 320-point bar and 4 items, each is 80 points wide and they start at 0, 80, 160
        // and 240.
        itemArray_[i]->setFrame(Rect(width * static_cast<double>(i), 0, width, height));
    }
}

void CToolBarControl::fitToWidth(double width) {
    Rect bar = frame();
    if (bar.width() == width) return;
    bar.size.width = width;
    setFrame(bar);
    refleshToolBar();
}

std::shared_ptr<CToolBarItem> CToolBarControl::toolBarItemWithTag(uint64_t tag) const {
    for (const auto& item : itemArray_) {
        if (item->itemTag() == tag) return item;
    }
    return nullptr;
}

void CToolBarControl::layoutSubviews() {
    UIView::layoutSubviews();
    refleshToolBar();
}
