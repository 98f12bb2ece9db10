#pragma once
#include "platform/ui/UIControl.h"

namespace platform {

// A slider over a range. A finger drag is touch down, the value changes
// (value-changed for each step while continuous, else once at the end), then
// touch up inside or outside. Described with its value, which the console's
// `slide VALUE` sets.
class UISlider : public UIControl {
public:
    UISlider() : UIControl(Rect(0, 0, 118, 31)) {}
    explicit UISlider(const Rect& frame) : UIControl(frame) {}

    float value() const { return value_; }
    // Kept within the range.
    void setValue(float value, bool animated = false);
    float minimumValue() const { return minimum_; }
    void setMinimumValue(float minimum);
    float maximumValue() const { return maximum_; }
    void setMaximumValue(float maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    // A finger drags the thumb to the value and lifts inside the slider
    // (or outside): touch down, value changed, touch up. False, doing
    // nothing, when the slider takes no touches.
    bool slideTo(float value, bool liftOutside = false);

    void describeSelf(ScreenDescription& description) const override;

private:
    float clamped(float value) const;

    float value_ = 0.0f;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    bool continuous_ = true;
};

}  // namespace platform
