/*
 * Keeps the spinner's hidden flag in step with its running state, and reports it on the screen
 * description only while it runs.
 */
#include "platform/ui/UIActivityIndicatorView.h"

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

void UIActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    QUILL_MAIN_THREAD("UIActivityIndicatorView");
    hidesWhenStopped_ = hides;
    // Applies the new rule at once to a stopped spinner; passing false leaves the hidden flag as
    // it is.
    if (hides && !animating_) setHidden(true);
}

void UIActivityIndicatorView::describeSelf(ScreenDescription& description) const {
    if (!animating_) return;
    description.add(screenElement(ScreenElementKind::Activity));
}

}  // namespace platform
