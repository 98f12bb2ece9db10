/*
 * Declares an on/off control of fixed initial size that starts off and is changed by code or by a
 * tap.
 */
#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/UIControl.h"

namespace platform {

// An on/off switch; a tap flips it and sends value-changed.
class UISwitch : public UIControl {
public:
    UISwitch() : UIControl(Rect(0, 0, 51, 31)) {}
    // Takes just the origin from the frame: 100 by 40 at (10, 20) becomes 51 by 31 at (10, 20).
    explicit UISwitch(const Rect& frame) : UIControl(Rect(frame.origin, Size{51, 31})) {}

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor() const { return onTint_; }
    void setOnTintColor(Color color) { onTint_ = color; }

    bool touchUpInside() override;
    void describeSelf(ScreenDescription& description) const override;

private:
    bool on_ = false;
    Color onTint_ = Color::rgba(0.3, 0.85, 0.39);
};

}  // namespace platform
