/*
 * Builds a tab item from stacked views and switches its look as it is touched. A press previews
 * the selected look, a release outside restores the normal one, and a release inside makes the
 * selection stick and tells the delegate. Nothing here deselects an item by itself; its holder
 * does that with setSelected(false).
 */
#include "shell/CustomTabBarItem.h"

#include "platform/services/Device.h"

using namespace platform;

std::shared_ptr<CustomTabBarItem> CustomTabBarItem::initWithFrame(const Rect& frame) {
    auto item = std::make_shared<CustomTabBarItem>(frame);
    // Runs after make_shared because makeParts calls shared_from_this, which fails inside the
    // constructor.
    item->makeParts();
    return item;
}

CustomTabBarItem::CustomTabBarItem(const Rect& frame) : UIView(frame) { setBackgroundColor(Color::clearColor()); }

void CustomTabBarItem::makeParts() {
    const Rect own = bounds();
    backgroundImageView_ = std::make_shared<UIImageView>(own);
    backgroundImageView_->setBackgroundColor(Color::clearColor());
    itemImage_ = std::make_shared<UIImageView>(own);
    itemLabel_ = std::make_shared<UILabel>(own);
    itemLabel_->setTextAlignment(NSTextAlignment::Center);
    itemLabel_->setBackgroundColor(Color::clearColor());
    itemLabel_->setFont(Font::fontWithNameSize("Helvetica Neue", 10.0));
    itemBtn_ = std::make_shared<UIButton>(own, UIButtonType::Custom);
    addSubview(backgroundImageView_);
    addSubview(itemImage_);
    addSubview(itemLabel_);
    // Added last so that the button lies on top of the other parts and receives the touches.
    addSubview(itemBtn_);
    auto self = std::static_pointer_cast<CustomTabBarItem>(shared_from_this());
    itemBtn_->addTarget(self, &CustomTabBarItem::itemTouchDown, UIControlEventTouchDown);
    itemBtn_->addTarget(self, &CustomTabBarItem::itemTouchUpOutside, UIControlEventTouchUpOutside);
    itemBtn_->addTarget(self, &CustomTabBarItem::itemClicked, UIControlEventTouchUpInside);
}

void CustomTabBarItem::refreshItem() {
    backgroundImageView_->setFrame(bounds());
    // Content sits 40 points (80 on a pad) from the outer edge of a bar of
    // two, else centred.
    const double inset = Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad ? 80.0 : 40.0;
    const Rect background = backgroundImageView_->frame();
    // With a width of 160 off the pad, the centre is 80 by default, 40 for left and 120 for right;
    // the centred image then starts at 67.5.
    double centre = background.x() + background.width() / 2;
    if (horizontalAlignment_ == kAlignLeft) centre = inset;
    if (horizontalAlignment_ == kAlignRight) centre = background.width() - inset;
    itemImage_->setFrame(Rect(centre - 12.5, 6, 25, 25));
    itemLabel_->setFrame(Rect(centre - 40, 31, 80, 18));
    itemBtn_->setFrame(bounds());
    // selected_ is not changed here, so call setSelected(true) afterwards for an item that should
    // still look selected.
    showLook(false);
}

void CustomTabBarItem::setSelected(bool selected) {
    selected_ = selected;
    showLook(selected);
}

void CustomTabBarItem::showLook(bool selectedLook) {
    itemImage_->setImage(selectedLook ? itemSelImage_ : itemNormalImage_);
    itemLabel_->setText((selectedLook ? itemSelTitle_ : itemNormalTitle_).value_or(""));
    // A missing colour keeps the label's current one, whereas a missing title empties the text.
    if (auto color = selectedLook ? itemSelTitleColor_ : itemNormalTitleColor_) itemLabel_->setTextColor(*color);
}

void CustomTabBarItem::itemTouchDown(UIControl&) {
    if (selected_) return;
    // Only the look changes; selected_ stays false so that the release handlers still act.
    showLook(true);
}

void CustomTabBarItem::itemTouchUpOutside(UIControl&) {
    if (selected_) return;
    showLook(false);
}

void CustomTabBarItem::itemClicked(UIControl&) {
    if (selected_) return;
    // Keeps the item alive until the handler returns, even if the delegate drops it during the
    // call.
    auto keep = shared_from_this();
    setSelected(true);
    if (auto delegate = itemDelegate_.lock()) delegate->touchUpSide(*this);
}
