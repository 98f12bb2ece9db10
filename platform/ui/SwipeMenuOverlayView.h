#pragma once
#include <memory>

#include "platform/ui/UIView.h"

namespace platform {

class SwipeMenuOverlayView;

// Decides who takes a touch that lands on the overlay.
class SwipeMenuOverlayViewDelegate {
public:
    virtual ~SwipeMenuOverlayViewDelegate() = default;
    // The point is in the overlay's coordinates; the answer takes the touch
    // (empty: nobody does).
    virtual std::shared_ptr<UIView> overlayViewDidReceiveHitTest(SwipeMenuOverlayView& overlay, Point point) = 0;
};

// A transparent view laid over a list while one of its rows shows a swipe
// menu: every touch on it goes to whoever its delegate names.
class SwipeMenuOverlayView : public UIView {
public:
    using UIView::UIView;
    std::shared_ptr<SwipeMenuOverlayViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SwipeMenuOverlayViewDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<UIView> hitTest(Point point) override;

private:
    std::weak_ptr<SwipeMenuOverlayViewDelegate> delegate_;
};

}  // namespace platform
