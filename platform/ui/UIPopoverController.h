#pragma once
#include <cstdint>
#include <memory>

#include "platform/imaging/Geometry.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIPopoverPresentationController.h"

namespace platform {

class UIPopoverController;
class UIView;
class UIViewController;

// The popover's delegate; both operations are optional.
class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    // Asked when a finger taps outside the popover: false keeps it open.
    virtual bool popoverControllerShouldDismissPopover(UIPopoverController&) { return true; }
    // Told after a tap outside has closed it (not after a close by code).
    virtual void popoverControllerDidDismissPopover(UIPopoverController&) {}
};

// The pad's older popover: a box of the content size holding a controller's
// view, pointing with its arrow at a rectangle of a view, above everything
// else in that view's window. Under the box a transparent layer covers the
// window and takes every tap outside it.
class UIPopoverController : public std::enable_shared_from_this<UIPopoverController> {
public:
    static constexpr double kArrowHeight = 13.0;

    // The transparent layer under a shown box: it covers the window, so what
    // was drawn before it takes no touch, and a tap on it is a tap outside.
    class OutsideLayer : public UIControl {
    public:
        using UIControl::UIControl;
    };

    explicit UIPopoverController(std::shared_ptr<UIViewController> content);
    ~UIPopoverController();  // a visible popover leaves the window with it
    UIPopoverController(const UIPopoverController&) = delete;
    UIPopoverController& operator=(const UIPopoverController&) = delete;

    std::shared_ptr<UIViewController> contentViewController() const { return content_; }
    Size popoverContentSize() const { return contentSize_; }
    void setPopoverContentSize(Size size, bool animated = false);
    std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIPopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Shows the popover at the rectangle (in the view's coordinates). The
    // box goes above the rectangle when the arrow may point down and there
    // is room, below it when it may point up, else beside it. False when the
    // view is in no window or the popover shows already.
    bool presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(const Rect& rect,
                                                                      const std::shared_ptr<UIView>& view,
                                                                      uint64_t arrowDirections, bool animated);
    // Closes it by code; the delegate is not told.
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // The direction the arrow points while shown.
    uint64_t popoverArrowDirection() const { return arrow_; }
    // The box (in window coordinates) while shown.
    std::shared_ptr<UIView> popoverView() const { return box_; }

    // A finger taps outside the box: the delegate is asked, and when it
    // agrees the popover closes and the delegate is told. Answers whether it
    // closed.
    bool touchOutside();

private:
    void close(bool animated);

    std::shared_ptr<UIViewController> content_;
    Size contentSize_{320, 480};
    std::weak_ptr<UIPopoverControllerDelegate> delegate_;
    std::shared_ptr<OutsideLayer> layer_;
    std::shared_ptr<UIView> box_;
    uint64_t arrow_ = 0;
    bool visible_ = false;
};

}  // namespace platform
