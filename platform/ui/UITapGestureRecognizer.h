#pragma once
#include <cstdint>

#include "platform/ui/UIGestureRecognizer.h"

namespace platform {

// A tap: recognised when a finger touches its view and lifts again.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    UITapGestureRecognizer() = default;
    int64_t numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int64_t taps) { taps_ = taps; }
    int64_t numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int64_t touches) { touches_ = touches; }

private:
    int64_t taps_ = 1;
    int64_t touches_ = 1;
};

}  // namespace platform
