#pragma once
#include <cstdint>

#include "platform/ui/UIGestureRecognizer.h"

namespace platform {

// A tap: recognised when as many fingers as it requires touch its view and
// lift again as many times as it requires. A plain touch (recognizeTouchOn)
// is one tap of one finger.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    UITapGestureRecognizer() = default;
    bool recognizeTouchOn(UIView& touched) override { return recognizeTapsOn(touched, 1, 1); }
    // Taps of that many fingers, that many times, on `touched`.
    bool recognizeTapsOn(UIView& touched, int64_t taps, int64_t touches) {
        if (taps != taps_ || touches != touches_) return false;
        return UIGestureRecognizer::recognizeTouchOn(touched);
    }
    int64_t numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int64_t taps) { taps_ = taps; }
    int64_t numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int64_t touches) { touches_ = touches; }

private:
    int64_t taps_ = 1;
    int64_t touches_ = 1;
};

}  // namespace platform
