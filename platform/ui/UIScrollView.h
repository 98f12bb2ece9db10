#pragma once
#include <memory>

#include "platform/imaging/Geometry.h"
#include "platform/ui/UIView.h"

namespace platform {

class UIScrollView;
class UIRefreshControl;

// The scroll view's delegate; every operation is optional.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
    virtual std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(UIScrollView&) {}
};

// A view whose content is larger than itself: the content offset is the
// bounds origin. Offsets set by code are taken as given; scrollToVisible and
// the table's scroll-to-row keep within the content and its insets.
class UIScrollView : public UIView {
public:
    using UIView::UIView;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // Animated: the offset is set at once and did-end-scrolling-animation
    // follows on the main loop's next turn (no slide plays).
    void setContentOffsetAnimated(Point offset, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets) { contentInset_ = insets; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; }
    // The offsets within which the content can scroll.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls the least amount that shows the rectangle (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Set by a driver that simulates a finger moving the content.
    bool isDragging() const { return dragging_; }
    void setDragging(bool dragging) { dragging_ = dragging; }
    bool isDecelerating() const { return decelerating_; }
    void setDecelerating(bool decelerating) { decelerating_ = decelerating; }
    // The zoom scale, kept within the limits, is applied to the delegate's
    // zooming view: its frame becomes its unscaled size times the scale (its
    // layer scale holds the scale) and the content size follows it.
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double scale) { minZoom_ = scale; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double scale) { maxZoom_ = scale; }
    void flashScrollIndicators() {}
    // Kept for the look and feel: the content bounces past its zoom limits,
    // a drag moves along one axis only, the content bounces along an axis
    // even when it is not larger, the indicators show, a drag may take
    // touches from the content, and how fast a flung drag slows down.
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool on) { bouncesZoom_ = on; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontalIndicator_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVerticalIndicator_ = on; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool on) { canCancelContentTouches_ = on; }
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }

    // The pull-to-refresh control, a subview above the content.
    std::shared_ptr<UIRefreshControl> refreshControl() const { return refreshControl_; }
    void setRefreshControl(std::shared_ptr<UIRefreshControl> control);
    // A finger pulls the content down past its top: the refresh control
    // begins refreshing and sends value-changed. False when there is no
    // control, it is refreshing already or disabled, or the view takes no
    // touches.
    bool pullToRefresh();

    std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
    void setScrollDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }

protected:
    // Told after every change of the content offset, before the delegate.
    virtual void contentOffsetDidChange() {}

private:
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    double zoomScale_ = 1.0;
    double minZoom_ = 1.0;
    double maxZoom_ = 1.0;
    bool bouncesZoom_ = true;
    bool directionalLock_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool alwaysBounceVertical_ = false;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool canCancelContentTouches_ = true;
    double decelerationRate_ = kDecelerationRateNormal;
    std::weak_ptr<UIScrollViewDelegate> scrollDelegate_;
    std::shared_ptr<UIRefreshControl> refreshControl_;
    // The view the last zoom scaled, its unscaled size and the scale given.
    std::weak_ptr<UIView> zoomed_;
    Size zoomedUnscaled_;
    double zoomedScale_ = 1.0;
};

}  // namespace platform
