/*
 * Holds a value inside a range whose minimum never exceeds its maximum, and plays a finger's drag
 * as one jump to the final value between touch down and touch up.
 */
#include "platform/ui/UISlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

float UISlider::clamped(float value) const {
    // NaN compares false with everything, so std::clamp would let it through.
    if (std::isnan(value)) return minimum_;
    return std::clamp(value, minimum_, std::max(minimum_, maximum_));
}

void UISlider::setValue(float value, bool) {
    QUILL_MAIN_THREAD("UISlider");
    value_ = clamped(value);
}

void UISlider::setMinimumValue(float minimum) {
    QUILL_MAIN_THREAD("UISlider");
    if (std::isnan(minimum)) return;
    minimum_ = minimum;
    // The limit just set wins and pushes the other: a minimum of 3 on the range 0 to 1 gives 3 to
    // 3, and the value becomes 3.
    if (maximum_ < minimum_) maximum_ = minimum_;
    value_ = clamped(value_);
}

void UISlider::setMaximumValue(float maximum) {
    QUILL_MAIN_THREAD("UISlider");
    if (std::isnan(maximum)) return;
    maximum_ = maximum;
    if (minimum_ > maximum_) minimum_ = maximum_;
    value_ = clamped(value_);
}

bool UISlider::slideTo(float value, bool liftOutside) {
    if (!acceptsTouches()) return false;
    // Action handlers may release the slider, and it is still used after they run.
    auto keep = shared_from_this();
    touchDown();
    value_ = clamped(value);
    sendActionsForControlEvents(UIControlEventValueChanged);
    return liftOutside ? touchUpOutside() : touchUpInside();
}

void UISlider::describeSelf(ScreenDescription& description) const {
    ScreenElement e = screenElement(ScreenElementKind::Slider);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value_));
    e.text = text;
    if (!isEnabled()) e.states.push_back("disabled");
    description.add(std::move(e));
}

}  // namespace platform
