#pragma once
#include "platform/imaging/Geometry.h"
#include "platform/ui/UIGestureRecognizer.h"

namespace platform {

// A drag: a finger that goes down, moves and lifts. Its actions run at each
// step (began, every change, ended or cancelled) with the finger's position
// and velocity of that step. A plain tap is not a drag.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    UIPanGestureRecognizer() = default;

    // The finger's position and velocity (points per second) in a view's
    // coordinates; a null view means the window.
    Point locationInView(const UIView* view) const;
    Point velocityInView(const UIView* view) const;

    // One step of a drag, with position and velocity in the window's
    // coordinates. A step that does not follow (changed or ended without a
    // begin) is ignored; false when the recognizer is disabled, detached, or
    // its delegate refuses the drag.
    bool step(UIGestureRecognizerState state, Point windowLocation, Point windowVelocity);

    bool recognizeTouchOn(UIView&) override { return false; }

private:
    Point location_;
    Point velocity_;
    bool inDrag_ = false;
};

}  // namespace platform
