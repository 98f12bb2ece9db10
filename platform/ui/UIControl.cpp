/*
 * Turns touches into action calls. The touch methods check that the control accepts touches, set
 * the highlight and then send their event, so actions already see the new highlight. Registered
 * actions sit in one list in order of adding, each with a mask of the events it answers.
 */
#include "platform/ui/UIControl.h"
#include "platform/services/MainThread.h"

#include <algorithm>

namespace platform {

// A disabled and selected control gives 2 | 4 = 6.
uint64_t UIControl::state() const {
    uint64_t s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::addAction(std::function<void(UIControl&)> action, uint64_t events, const void* target) {
    QUILL_MAIN_THREAD("UIControl");
    // An empty function would throw when run, and an action without events could never be sent, so
    // neither is stored.
    if (action && events) actions_.push_back(Action{std::move(action), events, target});
}

void UIControl::removeTarget(const void* target, uint64_t events) {
    for (auto& a : actions_) {
        // Only the given bits are cleared: an action for 0x41 stays on as 0x01 after 0x40 is
        // removed. It leaves the list once its mask is 0.
        if (target == nullptr || a.target == target) a.events &= ~events;
    }
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Action& a) { return a.events == 0; }),
                   actions_.end());
}

bool UIControl::hasActionsForControlEvents(uint64_t events) const {
    return std::any_of(actions_.begin(), actions_.end(), [events](const Action& a) { return a.events & events; });
}

void UIControl::sendActionsForControlEvents(uint64_t events) {
    // Keeps the control alive if an action drops its last owner. Since the loop runs over a copy,
    // an action removed meanwhile still runs in this pass, and an added one waits for the next.
    auto keep = weak_from_this().lock();
    auto copy = actions_;  // an action may add or remove actions
    for (auto& a : copy) {
        if (a.events & events) a.run(*this);
    }
}

bool UIControl::touchDown() {
    if (!acceptsTouches()) return false;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
    return true;
}

bool UIControl::touchUpInside() {
    if (!acceptsTouches()) return false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchUpInside);
    return true;
}

bool UIControl::touchUpOutside() {
    if (!acceptsTouches()) return false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchUpOutside);
    return true;
}

bool UIControl::tap() {
    // A touch-down action may release the control, which must last until the second half is done.
    auto keep = weak_from_this().lock();
    if (!touchDown()) return false;
    return touchUpInside();
}

}  // namespace platform
