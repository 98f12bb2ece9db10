/*
 * Builds an alert's buttons and text fields and passes its life-cycle events to a delegate. The
 * send functions override hooks of DialogView, and each one locks the weak delegate, so an event
 * whose delegate is gone is dropped. The style decides which text fields exist, and they are kept
 * in the order textFieldAtIndex counts them.
 */
#include "platform/ui/UIAlertView.h"
#include "platform/services/MainThread.h"

namespace platform {

UIAlertView::UIAlertView(const std::string& title, const std::string& message,
                         std::weak_ptr<UIAlertViewDelegate> delegate,
                         const std::optional<std::string>& cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : delegate_(std::move(delegate)) {
    setTitle(title);
    setMessage(message);
    // The cancel button goes in before the others, and the index it was given is remembered for
    // cancelBySystem.
    if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(*cancelButtonTitle));
    for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
}

void UIAlertView::setAlertViewStyle(UIAlertViewStyle style) {
    QUILL_MAIN_THREAD("UIAlertView");
    style_ = style;
    // Fields are rebuilt on every call, even for the same style, so text already typed is lost.
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    auto makeField = [this](bool secure, const std::string& placeholder) {
        auto f = std::make_shared<UITextField>(Rect(0, 0, 240, 30));
        f->setSecureTextEntry(secure);
        f->setPlaceholder(placeholder);
        addSubview(f);
        fields_.push_back(f);
    };
    switch (style) {
        case UIAlertViewStyle::SecureTextInput: makeField(true, "Password"); break;
        case UIAlertViewStyle::PlainTextInput: makeField(false, ""); break;
        // The login field gets index 0 and the password field index 1.
        case UIAlertViewStyle::LoginAndPasswordInput:
            makeField(false, "Login");
            makeField(true, "Password");
            break;
        case UIAlertViewStyle::Default: break;
    }
}

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(int64_t index) const {
    return index >= 0 && index < static_cast<int64_t>(fields_.size()) ? fields_[index] : nullptr;
}

void UIAlertView::cancelBySystem() {
    if (!isVisible()) return;
    // The delegate may drop the last reference to the alert, which the dismissal below still
    // needs.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->alertViewCancel(*this);
    dismissWithClickedButtonIndex(cancelButtonIndex(), false);
}

void UIAlertView::sendWillPresent() {
    if (auto d = delegate()) d->willPresentAlertView(*this);
}
void UIAlertView::sendDidPresent() {
    if (auto d = delegate()) d->didPresentAlertView(*this);
}
void UIAlertView::sendClicked(int64_t index) {
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}
void UIAlertView::sendWillDismiss(int64_t index) {
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
}
void UIAlertView::sendDidDismiss(int64_t index) {
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

}  // namespace platform
