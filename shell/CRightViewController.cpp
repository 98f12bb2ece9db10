/*
 * Shows a child controller in the pane and runs the slide, fade and width animations around it.
 * The last entry of subViewControllers_ is the one on show, and addControllerToShow closes it
 * before adding the next. Both ways of closing end in removeShown, which also undoes full screen
 * and hides the pane. A change of width sets isFullScreen_ in the animation's completion, so
 * during the animation the flag still tells the old state.
 */
#include "shell/CRightViewController.h"

#include <algorithm>

#include "platform/services/Device.h"
#include "platform/ui/UIView.h"

using platform::Rect;
using platform::UIView;
using platform::UIViewController;

void CRightViewController::viewDidLoad() { isFullScreen_ = false; }

uint64_t CRightViewController::supportedInterfaceOrientations() const {
    return platform::Device::currentDevice().userInterfaceIdiom() == platform::DeviceIdiom::Pad
               ? platform::UIInterfaceOrientationMaskAll
               : platform::UIInterfaceOrientationMaskPortrait | platform::UIInterfaceOrientationMaskPortraitUpsideDown;
}

void CRightViewController::addControllerToShow(const std::shared_ptr<UIViewController>& controller) {
    if (!controller) return;
    if (currentController()) dismissCurrentViewControllerAnimation(false);
    subViewControllers_.push_back(controller);
    // Closing the previous controller hid the pane, so this has to come after it.
    view()->setHidden(false);
    auto shown = controller->view();
    const Rect place = shown->frame();
    // Starts one view width to the right: a view 640 wide begins at x = 640 and slides back to the
    // frame it had.
    shown->setFrame(Rect(place.width(), 0, place.width(), place.height()));
    addChildViewController(controller);
    if (auto content = contentView()) content->addSubview(shown);
    controller->didMoveToParentViewController(this);
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    UIView::animateWithDuration(
        kAnimationDuration, [shown, place] { shown->setFrame(place); },
        [weakSelf](bool) {
            if (auto self = std::static_pointer_cast<CRightViewController>(weakSelf.lock())) self->isFullScreen_ = false;
        });
}

void CRightViewController::backOrFullScreen(bool back) {
    // With isFullScreen_ false, back = true compares true with true and returns, as the pane is
    // already at normal width.
    if (back == !isFullScreen_ || !leading_) return;
    const double target = back ? kNormalLeading : 0.0;
    auto leading = leading_;
    leading->setConstant(target);
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    UIView::animateWithDuration(
        kAnimationDuration, [leading] { leading->apply(); },
        [weakSelf, back](bool) {
            if (auto self = std::static_pointer_cast<CRightViewController>(weakSelf.lock())) self->isFullScreen_ = !back;
        });
}

void CRightViewController::removeShown(const std::shared_ptr<UIViewController>& controller) {
    controller->willMoveToParentViewController(nullptr);
    controller->view()->removeFromSuperview();
    controller->removeFromParentViewController();
    // The erase compares with the caller's reference, so callers pass their own copy of the
    // pointer and not an element of this vector.
    std::erase(subViewControllers_, controller);
    if (isFullScreen_) {
        // Back to the normal layout at once.
        auto pane = view();
        auto other = fullHiddenView_.lock();
        auto root = pane->superview();
        // Both views must share a superview, or the search below would give an index past the end
        // for the exchange.
        if (other && root && other->superviewPointer() == root.get()) {
            const auto& subviews = root->subviews();
            const auto paneAt = std::find(subviews.begin(), subviews.end(), pane) - subviews.begin();
            const auto otherAt = std::find(subviews.begin(), subviews.end(), other) - subviews.begin();
            root->exchangeSubviewAtIndexWithSubviewAtIndex(paneAt, otherAt);
        }
        if (leading_) {
            leading_->setConstant(kNormalLeading);
            leading_->apply();
        }
        isFullScreen_ = false;
    }
    view()->setHidden(true);
}

void CRightViewController::dismissCurrentViewControllerAnimation(bool animated) {
    auto controller = currentController();
    if (!controller) return;
    if (!animated) {
        removeShown(controller);
        return;
    }
    // The controller stays in subViewControllers_ during the fade, so a new one added meanwhile
    // can still remove it at once.
    auto shown = controller->view();
    shown->setAlpha(1.0);
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    UIView::animateWithDuration(
        kAnimationDuration, [shown] { shown->setAlpha(0.1); },
        [weakSelf, controller](bool) {
            auto self = std::static_pointer_cast<CRightViewController>(weakSelf.lock());
            // A controller already closed (or replaced) meanwhile stays so.
            if (!self || std::find(self->subViewControllers_.begin(), self->subViewControllers_.end(), controller) ==
                             self->subViewControllers_.end()) {
                return;
            }
            self->removeShown(controller);
        });
}
