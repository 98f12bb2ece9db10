/*
 * Moves a busy sign between shown, hiding and hidden. Showing or starting a hide takes a new
 * generation number, and a delayed finish acts only while its number is still current.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/services/RunLoop.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

ProgressHUD::ProgressHUD(const std::shared_ptr<UIView>& view) : UIView(view ? view->bounds() : Rect()) {
    setHidden(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void ProgressHUD::show(bool) {
    ++generation_;
    state_ = State::Shown;
    setHidden(false);
    setAlpha(1.0);
}

void ProgressHUD::hide(bool animated) {
    // A repeated animated hide is ignored, so the delay isn't restarted; an unanimated one goes on
    // and finishes at once.
    if (state_ == State::Hidden || (state_ == State::Hiding && animated)) return;
    state_ = State::Hiding;
    const uint64_t generation = ++generation_;
    if (!animated) {
        finishHiding(generation);
        return;
    }
    setAlpha(0.0);
    std::weak_ptr<UIView> weak = weak_from_this();
    RunLoop::main().performAfterDelay(nullptr, kAnimationDuration, [weak, generation] {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->finishHiding(generation);
    });
}

void ProgressHUD::finishHiding(uint64_t generation) {
    // If a hide took number 2 and a show then made it 3, the delayed finish stops here.
    if (generation != generation_) return;
    state_ = State::Hidden;
    // Leaving the superview may drop the last owner; this keeps the object alive for the delegate
    // call.
    auto keep = weak_from_this().lock();
    setHidden(true);
    if (removeOnHide_) removeFromSuperview();
    if (auto delegate = delegate_.lock()) delegate->hudWasHidden(*this);
}

void ProgressHUD::describeSelf(ScreenDescription& description) const {
    if (state_ != State::Shown) return;
    description.add(screenElement(ScreenElementKind::Activity, labelText_));
}

}  // namespace platform
