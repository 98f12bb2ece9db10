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
    if (hides && !animating_) setHidden(true);
}

void UIActivityIndicatorView::describeSelf(ScreenDescription& description) const {
    if (!animating_) return;
    ScreenElement e;
    e.kind = ScreenElementKind::Activity;
    e.view = std::const_pointer_cast<UIView>(shared_from_this());
    description.add(std::move(e));
}

}  // namespace platform
