/*
 * Scrolls by moving the origin of the view's bounds, and reports each change to a subclass hook
 * and then the delegate. The animated and rect-based scrolls all end in setContentOffset, which
 * does not limit the offset; scrollRectToVisible clamps before calling it. Pull-to-refresh and
 * zooming also call outside code, so these methods hold a reference to the view, which must be
 * owned by a shared_ptr.
 */
#include "platform/ui/UIScrollView.h"

#include <algorithm>

#include "platform/services/MainThread.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UIViewAnimation.h"

namespace platform {

void UIScrollView::setContentOffset(Point offset) {
    QUILL_MAIN_THREAD("UIScrollView");
    // An unchanged offset sends no callback, which also stops a delegate that sets the same offset
    // again from looping.
    if (offset == contentOffset()) return;
    setBoundsOrigin(offset);
    auto keep = shared_from_this();
    contentOffsetDidChange();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffsetAnimated(Point offset, bool animated) {
    QUILL_MAIN_THREAD("UIScrollView");
    setContentOffset(offset);
    if (!animated) return;
    // Held weakly so that a pending callback does not prolong the view's life.
    std::weak_ptr<UIView> weak = weak_from_this();
    // No slide plays: the scroll is done on the loop's next turn, as the
    // controllers' transitions are, so nothing waits for it.
    UIViewAnimation::runAfter(0.0, [weak] {
        auto self = std::static_pointer_cast<UIScrollView>(weak.lock());
        if (!self) return;
        if (auto d = self->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*self);
    });
}

Point UIScrollView::minimumContentOffset() const { return Point{-contentInset_.left, -contentInset_.top}; }

Point UIScrollView::maximumContentOffset() const {
    // The lower limit also bounds the upper one, so content smaller than the view cannot invert
    // the range. With insets of 64 above and 49 below and a height of 480, content 1000 tall gives
    // -64 to 569, while content 100 tall gives -64 for both.
    Point min = minimumContentOffset();
    return Point{std::max(min.x, contentSize_.width + contentInset_.right - bounds().width()),
                 std::max(min.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

void UIScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    QUILL_MAIN_THREAD("UIScrollView");
    Point offset = contentOffset();
    Rect b = bounds();
    // Moves just far enough: with 0 to 480 visible, a rectangle from 500 to 540 gives an offset of
    // 60. One that is already visible leaves that axis alone, apart from the clamp below.
    if (rect.minY() < b.minY()) offset.y = rect.minY();
    else if (rect.maxY() > b.maxY()) offset.y = rect.maxY() - b.height();
    if (rect.minX() < b.minX()) offset.x = rect.minX();
    else if (rect.maxX() > b.maxX()) offset.x = rect.maxX() - b.width();
    Point min = minimumContentOffset(), max = maximumContentOffset();
    offset.x = std::clamp(offset.x, min.x, max.x);
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffsetAnimated(offset, animated);
}

void UIScrollView::setRefreshControl(std::shared_ptr<UIRefreshControl> control) {
    QUILL_MAIN_THREAD("UIScrollView");
    if (refreshControl_) refreshControl_->removeFromSuperview();
    refreshControl_ = std::move(control);
    if (!refreshControl_) return;
    refreshControl_->setFrame(Rect(0, -60, bounds().width(), 60));
    addSubview(refreshControl_);
}

bool UIScrollView::pullToRefresh() {
    if (!refreshControl_ || !isUserInteractionEnabled() || !refreshControl_->isEnabled() ||
        refreshControl_->isRefreshing()) {
        return false;
    }
    auto keep = shared_from_this();
    // The action may replace the refresh control, so a local reference keeps this one alive during
    // the send.
    auto control = refreshControl_;
    // Set before the action runs, so the owner may end refreshing inside it and a nested pull is
    // refused.
    control->beginRefreshing();
    control->sendActionsForControlEvents(UIControlEventValueChanged);
    return true;
}

void UIScrollView::setZoomScale(double scale, bool) {
    QUILL_MAIN_THREAD("UIScrollView");
    // A maximum below the minimum is treated as equal to it, since std::clamp needs ordered
    // bounds.
    zoomScale_ = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
    auto keep = shared_from_this();
    auto d = scrollDelegate();
    if (auto zooming = d ? d->viewForZoomingInScrollView(*this) : nullptr) {
        // The unscaled size: kept from the last zoom of the same view (so a
        // scale of 0 can be undone), else the frame undone by its scale.
        Size unscaled = zooming->frame().size;
        const double applied = zooming->layerScale().x;
        // The remembered size counts only while the view still carries the scale set here; a scale
        // changed elsewhere falls back to dividing the frame. A 100 by 50 view zoomed to 2 is 200
        // by 100, and a zoom to 3 then starts from 100 by 50 and gives 300 by 150.
        if (zoomed_.lock() == zooming && applied == zoomedScale_) {
            unscaled = zoomedUnscaled_;
        } else if (applied > 0.0) {
            unscaled = Size{unscaled.width / applied, unscaled.height / applied};
        }
        const Size scaled{unscaled.width * zoomScale_, unscaled.height * zoomScale_};
        zooming->setLayerScale(UIView::LayerScale{zoomScale_, zoomScale_, 1.0});
        zooming->setFrame(Rect(zooming->frame().origin, scaled));
        zoomed_ = zooming;
        zoomedUnscaled_ = unscaled;
        zoomedScale_ = zoomScale_;
        // The content size follows the zoomed view, so the scroll limits match its new extent.
        setContentSize(scaled);
    }
    if (d) d->scrollViewDidZoom(*this);
}

}  // namespace platform
