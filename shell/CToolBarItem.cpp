/*
 * Takes one toolbar button through its states: touches set the pressed flag, and
 * changeConfigByIndex turns the enabled flag, the pressed flag and the current index into a
 * picture, a caption and a colour. The factory makes the object, then its parts, then enables it,
 * since the button's targets need a shared owner. A completed tap moves the index, tells the
 * delegate and redraws last, so a look or enabled state the delegate sets is what gets shown.
 */
#include "shell/CToolBarItem.h"

using namespace platform;

std::shared_ptr<CToolBarItem> CToolBarItem::initWithFrameWithStyle(const Rect& frame, int64_t style) {
    auto item = std::make_shared<CToolBarItem>(frame, style);
    item->makeParts();
    item->itemEnable(true);
    return item;
}

CToolBarItem::CToolBarItem(const Rect& frame, int64_t style) : UIView(frame), style_(style) {
    setBackgroundColor(Color::clearColor());
}

void CToolBarItem::makeParts() {
    // Another style leaves the label, picture and button null, which is why the methods below test
    // them before use.
    if (style_ < 1 || style_ > 3) return;
    itemLabel_ = std::make_shared<UILabel>();
    itemLabel_->setFont(Font::systemFontOfSize(style_ == 1 ? 12.0 : 17.0));
    itemLabel_->setTextAlignment(NSTextAlignment::Center);
    itemLabel_->setBackgroundColor(Color::clearColor());
    itemImageView_ = std::make_shared<UIImageView>();
    itemImageView_->setBackgroundColor(Color::clearColor());
    itemButton_ = std::make_shared<UIButton>(UIButtonType::Custom);
    if (style_ == 3) {
        // The caption lies on top; caption and picture take no touches, so
        // taps reach the button beneath.
        addSubview(itemButton_);
        addSubview(itemImageView_);
        addSubview(itemLabel_);
    } else {
        // In styles 1 and 2 the button is added last and lies over the picture and caption, so it
        // gets the touches directly.
        addSubview(itemImageView_);
        addSubview(itemLabel_);
        addSubview(itemButton_);
    }
    auto self = std::static_pointer_cast<CToolBarItem>(shared_from_this());
    itemButton_->addTarget(self, &CToolBarItem::itemButtonTouchDown, UIControlEventTouchDown);
    itemButton_->addTarget(self, &CToolBarItem::itemButtonUpInSide, UIControlEventTouchUpInside);
    itemButton_->addTarget(self, &CToolBarItem::itemButtonUpOutSide, UIControlEventTouchUpOutside);
}

std::shared_ptr<CToolBarItemConfig> CToolBarItem::addToolItemConfig() {
    auto config = std::make_shared<CToolBarItemConfig>();
    configArray_.push_back(config);
    return config;
}

void CToolBarItem::itemEnable(bool enable) {
    isEnable_ = enable;
    if (itemButton_) itemButton_->setEnabled(enable);
    changeConfigByIndex(currentConfig_);
}

void CToolBarItem::changeConfigByIndex(uint64_t index) {
    if (index >= configArray_.size()) return;
    // The index is taken even if the look proves incomplete below; only the display then stays as
    // it was.
    currentConfig_ = index;
    using State = CToolBarItemConfig::State;
    // Disabled wins over pressed, so an item disabled in the middle of a touch shows its disabled
    // look at once.
    const State state = !isEnable_ ? State::Disable : isClicking_ ? State::Select : State::UnSelect;
    const auto& config = *configArray_[index];
    auto image = config.image(state);
    const auto& text = config.text(state);
    const auto& color = config.color(state);
    // A look that lacks any of the three for this state keeps what was shown.
    if (!image || !text || !color || !itemImageView_ || !itemLabel_) return;
    itemImageView_->setImage(image);
    itemLabel_->setText(*text);
    itemLabel_->setTextColor(*color);
}

uint64_t CToolBarItem::nextConfigIndex() {
    ++currentConfig_;
    // With two looks the index runs 0, 1, 0. With none it returns to 0 each time, and
    // changeConfigByIndex ignores it.
    if (currentConfig_ >= configArray_.size()) currentConfig_ = 0;
    return currentConfig_;
}

void CToolBarItem::itemButtonTouchDown(UIControl&) {
    isClicking_ = true;
    changeConfigByIndex(currentConfig_);
}

void CToolBarItem::itemButtonUpInSide(UIControl&) {
    // The delegate may drop the last other reference to this item, for instance by closing its
    // screen; this one keeps it alive for the redraw.
    auto keep = shared_from_this();
    isClicking_ = false;
    nextConfigIndex();
    if (auto delegate = delegate_.lock()) delegate->didItemClicked(*this);
    changeConfigByIndex(currentConfig_);
}

void CToolBarItem::itemButtonUpOutSide(UIControl&) {
    // A finger lifted outside cancels the tap: the index stays and the delegate hears nothing.
    isClicking_ = false;
    changeConfigByIndex(currentConfig_);
}

void CToolBarItem::layoutSubviews() {
    UIView::layoutSubviews();
    if (!itemLabel_) return;
    const double w = frame().width();
    const double h = frame().height();
    if (style_ == 1) {
        itemLabel_->setFrame(Rect(0, 32, w, 14));
        // In an 80-point column the icon starts at x 27.5 and covers y 7 to 32, where the caption
        // begins.
        itemImageView_->setFrame(Rect((w - 25) / 2, 7, 25, 25));
    } else {
        const double pictureWidth = style_ == 2 ? 145.0 : 280.0;
        // Caption and picture share one 35-point band centred in the height; at 50 points high it
        // starts at 7.5.
        itemLabel_->setFrame(Rect(0, (h - 35) / 2, bounds().width(), 35));
        itemImageView_->setFrame(Rect((w - pictureWidth) / 2, (h - 35) / 2, pictureWidth, 35));
    }
    itemButton_->setFrame(bounds());
}
