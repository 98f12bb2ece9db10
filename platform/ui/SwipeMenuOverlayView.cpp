/*
 * Routes touches: a visible, enabled overlay passes hits inside its bounds to its delegate, or
 * takes them itself without one.
 */
#include "platform/ui/SwipeMenuOverlayView.h"

namespace platform {

std::shared_ptr<UIView> SwipeMenuOverlayView::hitTest(Point point) {
    if (isHidden() || !isUserInteractionEnabled() || !pointInside(point)) return nullptr;
    auto keep = shared_from_this();
    if (auto d = delegate()) return d->overlayViewDidReceiveHitTest(*this, point);
    return keep;
}

}  // namespace platform
