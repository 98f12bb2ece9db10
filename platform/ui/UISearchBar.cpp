/*
 * Joins a text field and a cancel button into one bar and turns what happens to them into calls on
 * the bar's delegate. Questions about editing come through an adapter set as the field's delegate,
 * while text changes, the return key and cancel taps come as control actions registered with the
 * bar as target. Both routes look up the weakly held delegate when the event happens, so it may be
 * absent or replaced between events.
 */
#include "platform/ui/UISearchBar.h"
#include "platform/services/MainThread.h"

#include <algorithm>

namespace platform {

// Passes the field's questions on to the bar's delegate.
class UISearchBar::FieldDelegate : public UITextFieldDelegate {
public:
    explicit FieldDelegate(UISearchBar& bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(UITextField&) override {
        auto d = bar_.delegate();
        // Without a delegate the answer is yes, so the field can still be edited.
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(UITextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidBeginEditing(bar_);
    }
    void textFieldDidEndEditing(UITextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField&, size_t location, size_t length,
                                                                 const std::string& replacement) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldChangeTextInRangeReplacementText(bar_, location, length, replacement);
    }

private:
    // Stays valid because the bar's destructor detaches this object from the field.
    UISearchBar& bar_;
};

UISearchBar::UISearchBar(const Rect& frame)
    : UIView(frame), field_(std::make_shared<UITextField>()), cancel_(std::make_shared<UIButton>(UIButtonType::System)) {
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    field_->setDelegate(fieldDelegate_);
    field_->setReturnKeyType(UIReturnKeyType::Search);
    // The lambdas capture a raw this; passing the bar as target is what lets the destructor take
    // them off again.
    field_->addAction([this](UIControl&) { fieldEditingChanged(); }, UIControlEventEditingChanged, this);
    field_->addAction([this](UIControl&) { fieldReturned(); }, UIControlEventEditingDidEndOnExit, this);
    cancel_->setTitleForState("Cancel", UIControlStateNormal);
    cancel_->addAction([this](UIControl&) { cancelPressed(); }, UIControlEventTouchUpInside, this);
    cancel_->setHidden(true);
    addSubview(field_);
    addSubview(cancel_);
}

UISearchBar::~UISearchBar() {
    // The field and the button may outlive the bar in someone else's hands.
    field_->removeTarget(this, UIControlEventAllEvents);
    cancel_->removeTarget(this, UIControlEventAllEvents);
    field_->setDelegate({});
}

void UISearchBar::setShowsCancelButton(bool shows, bool) {
    QUILL_MAIN_THREAD("UISearchBar");
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    setNeedsLayout();
    // Laid out at once, so the field already has its new width when this returns.
    layoutSubviews();
}

Size UISearchBar::sizeThatFits(Size size) const {
    // The bar's own width wins over the offered one, and 320 serves when neither is positive.
    double width = frame().width() > 0 ? frame().width() : size.width;
    if (width <= 0) width = 320.0;
    return Size{width, kBarHeight};
}

void UISearchBar::layoutSubviews() {
    const double w = bounds().width();
    // At width 320 with the button shown, the field spans 8 to 248 and the button 252 to 316;
    // hidden, the field reaches 312.
    const double cancelWidth = showsCancel_ ? 64.0 : 0.0;
    field_->setFrame(Rect(8, 8, std::max(0.0, w - 16 - cancelWidth), kBarHeight - 16));
    cancel_->setFrame(Rect(std::max(0.0, w - cancelWidth - 4), 8, cancelWidth, kBarHeight - 16));
}

void UISearchBar::fieldEditingChanged() {
    // Keeps the bar alive should the delegate drop the last other reference to it during the call.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarTextDidChange(*this, field_->text());
}

void UISearchBar::fieldReturned() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
}

void UISearchBar::cancelPressed() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

}  // namespace platform
