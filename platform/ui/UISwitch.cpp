/*
 * Holds an on/off state that code sets silently through setOn, while an accepted tap flips it and
 * then notifies the control's targets.
 */
#include "platform/ui/UISwitch.h"

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

void UISwitch::setOn(bool on, bool) {
    QUILL_MAIN_THREAD("UISwitch");
    on_ = on;
}

bool UISwitch::touchUpInside() {
    if (!acceptsTouches()) return false;
    auto keep = shared_from_this();
    on_ = !on_;
    setHighlighted(false);
    // Sent after the flip, so handlers read the new state; both events go out in one call as a
    // combined mask.
    sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventValueChanged);
    return true;
}

void UISwitch::describeSelf(ScreenDescription& description) const {
    ScreenElement e = screenElement(ScreenElementKind::Switch, on_ ? "on" : "off");
    if (!isEnabled()) e.states.push_back("disabled");
    description.add(std::move(e));
}

}  // namespace platform
