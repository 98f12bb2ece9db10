/*
 * Turns the steps of a drag, fed in through step(), into state changes and action calls. The
 * position and velocity are stored in window coordinates before the actions run, so an action can
 * ask for them in the coordinates of its own view.
 */
#include "platform/ui/UIPanGestureRecognizer.h"

#include "platform/ui/UIView.h"

namespace platform {

Point UIPanGestureRecognizer::locationInView(const UIView* view) const {
    // The null argument names the window as the source space, which is how location_ is stored.
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point UIPanGestureRecognizer::velocityInView(const UIView*) const {
    // Views are not rotated or scaled here: a velocity is the same in every
    // view.
    return velocity_;
}

bool UIPanGestureRecognizer::step(UIGestureRecognizerState state, Point windowLocation, Point windowVelocity) {
    if (!isEnabled() || !view()) return false;
    // An action may release the last outside reference to this recognizer; the local one keeps it
    // alive until the state has been reset.
    auto keep = weak_from_this().lock();
    switch (state) {
        case UIGestureRecognizerState::Began:
            if (inDrag_) return false;
            // A refusal leaves inDrag_ false, so the later changed and ended steps of the same
            // finger are ignored too.
            if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
            inDrag_ = true;
            break;
        case UIGestureRecognizerState::Changed:
        case UIGestureRecognizerState::Ended:
        case UIGestureRecognizerState::Cancelled:
            if (!inDrag_) return false;
            break;
        default:
            return false;
    }
    location_ = windowLocation;
    velocity_ = windowVelocity;
    setState(state);
    sendActions();
    // The reset comes after the actions, so they still see Ended or Cancelled; afterwards a new
    // Began is accepted.
    if (state == UIGestureRecognizerState::Ended || state == UIGestureRecognizerState::Cancelled) {
        inDrag_ = false;
        setState(UIGestureRecognizerState::Possible);
    }
    return true;
}

}  // namespace platform
