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
    // follows after the animation.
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
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double scale) { minZoom_ = scale; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double scale) { maxZoom_ = scale; }
    void flashScrollIndicators() {}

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
    std::weak_ptr<UIScrollViewDelegate> scrollDelegate_;
    std::shared_ptr<UIRefreshControl> refreshControl_;
};

}  // namespace platform
