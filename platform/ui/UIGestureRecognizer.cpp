/*
 * Turns a completed touch into a run of the registered actions. A touch passes the enabled and
 * view checks, then the delegate's two questions. The actions run while the state is Ended, and it
 * is Possible again on return.
 */
#include "platform/ui/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/UIView.h"

namespace platform {

void UIGestureRecognizer::addAction(std::function<void(UIGestureRecognizer&)> action, const void* target) {
    if (action) actions_.push_back(Action{std::move(action), target});
}

// A null target removes every action, including those added without a target.
void UIGestureRecognizer::removeTarget(const void* target) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [target](const Action& a) { return target == nullptr || a.target == target; }),
                   actions_.end());
}

bool UIGestureRecognizer::recognizeTouchOn(UIView& touched) {
    if (!enabled_ || !view_) return false;
    // An action may drop the last owner; this reference keeps the state write after sendActions
    // valid.
    auto keep = weak_from_this().lock();
    if (auto d = delegate()) {
        if (!d->gestureRecognizerShouldReceiveTouch(*this, touched)) return false;
        if (!d->gestureRecognizerShouldBegin(*this)) {
            state_ = UIGestureRecognizerState::Failed;
            state_ = UIGestureRecognizerState::Possible;
            return false;
        }
    }
    state_ = UIGestureRecognizerState::Ended;
    sendActions();
    state_ = UIGestureRecognizerState::Possible;
    return true;
}

Point UIGestureRecognizer::locationInView(const UIView* view) const {
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

void UIGestureRecognizer::sendActions() {
    auto keep = weak_from_this().lock();
    // Actions may add or remove targets while running, so the loop walks a copy.
    auto copy = actions_;
    for (auto& a : copy) a.run(*this);
}

}  // namespace platform
