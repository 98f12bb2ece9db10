/*
 * Adapts the shared dialog to the action sheet's delegate: the constructor lays out the buttons,
 * the show calls all lead to show(), and the send hooks pass each event on. The delegate is held
 * weakly and locked for the length of each call, so an event after its death is dropped.
 */
#include "platform/ui/UIActionSheet.h"

namespace platform {

UIActionSheet::UIActionSheet(const std::string& title, std::weak_ptr<UIActionSheetDelegate> delegate,
                             const std::optional<std::string>& cancelButtonTitle,
                             const std::optional<std::string>& destructiveButtonTitle,
                             const std::vector<std::string>& otherButtonTitles)
    : delegate_(std::move(delegate)) {
    setTitle(title);
    // The order of these calls fixes the order of the buttons, and the special indices are taken
    // from what adding returns. Without a destructive button its index stays -1.
    if (destructiveButtonTitle) destructiveIndex_ = addButtonWithTitle(*destructiveButtonTitle);
    for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
    if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(*cancelButtonTitle));
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>&) { show(); }
void UIActionSheet::showFromRectInView(const Rect&, const std::shared_ptr<UIView>&, bool) { show(); }
void UIActionSheet::showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>&, bool) { show(); }

void UIActionSheet::sendWillPresent() {
    if (auto d = delegate()) d->willPresentActionSheet(*this);
}
void UIActionSheet::sendDidPresent() {
    if (auto d = delegate()) d->didPresentActionSheet(*this);
}
void UIActionSheet::sendClicked(int64_t index) {
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
}
void UIActionSheet::sendWillDismiss(int64_t index) {
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
}
void UIActionSheet::sendDidDismiss(int64_t index) {
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

}  // namespace platform
