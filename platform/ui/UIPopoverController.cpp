/*
 * Shows a controller's view in a box laid over the window of an anchor view, and takes it down
 * again. Presenting picks a side for the box, adds the outside layer first and the box above it,
 * and brackets the change with the content's appearance calls. Both ways of closing, by code and
 * by a tap outside, go through close(); only the tap consults the delegate. visible_ guards
 * against showing or closing twice.
 */
#include "platform/ui/UIPopoverController.h"

#include <algorithm>

#include "platform/ui/UILog.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace platform {

UIPopoverController::UIPopoverController(std::shared_ptr<UIViewController> content) : content_(std::move(content)) {}

UIPopoverController::~UIPopoverController() {
    // close() moves both pointers out, so this acts only on a popover that was never closed; one
    // that is still animating out is removed by its own finish step.
    if (layer_) layer_->removeFromSuperview();
    if (box_) box_->removeFromSuperview();
}

void UIPopoverController::setPopoverContentSize(Size size, bool) {
    contentSize_ = size;
    // With no box on screen the size is just kept for the next presentation. A shown box keeps its
    // top-left corner, as the side and arrow are chosen only when presenting.
    if (!box_) return;
    Rect frame = box_->frame();
    box_->setFrame(Rect(frame.x(), frame.y(), size.width, size.height));
}

bool UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
    const Rect& rect, const std::shared_ptr<UIView>& view, uint64_t arrows, bool animated) {
    if (!content_ || !view) return false;
    if (visible_) {
        UILog::warn("refused to show a popover that shows already");
        return false;
    }
    auto window = view->window();
    if (!window) {
        UILog::warn("refused to show a popover from a view that is in no window");
        return false;
    }
    // The null target converts to window coordinates, the space in which the box is placed.
    const Rect anchor = view->convertRectToView(rect, nullptr);
    const Rect screen = window->bounds();
    const double w = contentSize_.width, h = contentSize_.height;
    // Centres the box on the anchor, then keeps it on screen: with w 320, a window 768 wide and an
    // anchor centred at 720, 560 is cut to 448. The inner max keeps the upper bound from going
    // below 0 when the box is wider than the window, as std::clamp needs ordered bounds.
    const double centredX = std::clamp(anchor.midX() - w / 2.0, 0.0, std::max(0.0, screen.width() - w));
    const double centredY = std::clamp(anchor.midY() - h / 2.0, 0.0, std::max(0.0, screen.height() - h));
    // Negative when there is no room above: with h 480, an anchor top at 600 gives 107, while one
    // at 400 gives -93 and the next permitted side is tried.
    const double above = anchor.minY() - kArrowHeight - h;
    Rect frame;
    if ((arrows & UIPopoverArrowDirectionDown) && above >= 0.0) {
        arrow_ = UIPopoverArrowDirectionDown;
        frame = Rect(centredX, above, w, h);
    } else if (arrows & UIPopoverArrowDirectionUp) {
        arrow_ = UIPopoverArrowDirectionUp;
        frame = Rect(centredX, anchor.maxY() + kArrowHeight, w, h);
    } else if (arrows & UIPopoverArrowDirectionLeft) {
        arrow_ = UIPopoverArrowDirectionLeft;
        frame = Rect(anchor.maxX() + kArrowHeight, centredY, w, h);
    } else if (arrows & UIPopoverArrowDirectionRight) {
        arrow_ = UIPopoverArrowDirectionRight;
        frame = Rect(std::max(0.0, anchor.minX() - kArrowHeight - w), centredY, w, h);
    } else {
        // Reached when no other side is permitted and Down is either not permitted or short of
        // room. The box is held at the window's top edge and may then cover the anchor.
        arrow_ = UIPopoverArrowDirectionDown;
        frame = Rect(centredX, std::max(0.0, above), w, h);
    }

    layer_ = std::make_shared<OutsideLayer>(screen);
    layer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The popover owns the layer and the layer owns this action, so a strong reference here would
    // keep both alive in a cycle.
    std::weak_ptr<UIPopoverController> weak = weak_from_this();
    layer_->addAction([weak](UIControl&) {
        if (auto self = weak.lock()) self->touchOutside();
    }, UIControlEventTouchUpInside);
    box_ = std::make_shared<UIView>(frame);
    box_->setClipsToBounds(true);
    box_->setCornerRadius(8.0);
    auto contentView = content_->view();
    contentView->setFrame(box_->bounds());
    contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    visible_ = true;
    content_->beginAppearanceTransition(true, animated);
    window->addSubview(layer_);
    window->addSubview(box_);
    box_->addSubview(contentView);
    auto content = content_;
    // Captures the content instead of the popover, so the appearance call is completed even if the
    // popover is destroyed during the transition.
    auto finish = [content] { content->endAppearanceTransition(); };
    if (animated) UIViewAnimation::runAfter(UIViewController::kTransitionDuration, std::move(finish));
    else finish();
    return true;
}

void UIPopoverController::close(bool animated) {
    if (!visible_) return;
    // Cleared before any outside code runs, so a nested close from an appearance method returns at
    // once.
    visible_ = false;
    auto content = content_;
    // Moved into locals that the finish step holds, so popoverView() is empty from here on
    // although the box stays in the window until the transition ends.
    auto layer = std::move(layer_);
    auto box = std::move(box_);
    content->beginAppearanceTransition(false, animated);
    auto finish = [content, layer, box] {
        if (auto v = content->viewIfLoaded()) v->removeFromSuperview();
        layer->removeFromSuperview();
        box->removeFromSuperview();
        content->endAppearanceTransition();
    };
    if (animated) UIViewAnimation::runAfter(UIViewController::kTransitionDuration, std::move(finish));
    else finish();
}

void UIPopoverController::dismissPopoverAnimated(bool animated) { close(animated); }

bool UIPopoverController::touchOutside() {
    if (!visible_) return false;
    // The delegate may drop its last reference to the popover in either call; this one keeps it
    // valid until the return.
    auto keep = weak_from_this().lock();
    auto d = delegate();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return false;
    close(true);
    if (d) d->popoverControllerDidDismissPopover(*this);
    return true;
}

}  // namespace platform
