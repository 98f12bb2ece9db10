#include "platform/ui/ScreenCover.h"

#include <algorithm>

#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIPopoverController.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

namespace platform {

namespace {
bool screenCoverShown(const UIView& view) { return !view.isHidden() && view.alpha() >= 0.01; }

size_t screenCoverIndexOf(const UIView& parent, const UIView* child) {
    const auto& subviews = parent.subviews();
    for (size_t i = 0; i < subviews.size(); ++i) {
        if (subviews[i].get() == child) return i;
    }
    return subviews.size();
}
}  // namespace

ScreenCover::ScreenCover(const UIView& root) { collect(root); }

void ScreenCover::collect(const UIView& view) {
    if (!screenCoverShown(view)) return;
    const UIViewController* controller = view.viewControllerPointer();
    const UIView* container = view.superviewPointer();
    // An alert or action sheet is presented too, but the screen below it
    // stays described: its description is a modal layer of its own.
    if (controller && container && controller->viewIfLoaded().get() == &view && !controller->parentPointer() &&
        controller->presentingViewController() && !dynamic_cast<const UIAlertController*>(controller)) {
        tops_.push_back({&view, container->convertRectToView(container->bounds(), nullptr)});
    } else if (dynamic_cast<const UIPopoverController::OutsideLayer*>(&view)) {
        // A popover's layer takes every touch outside its box, which is
        // drawn after it.
        tops_.push_back({&view, view.convertRectToView(view.bounds(), nullptr)});
    }
    for (const auto& sub : view.subviews()) collect(*sub);
}

bool ScreenCover::drawnBefore(const UIView& view, const UIView& top) {
    std::vector<const UIView*> topChain;
    for (const UIView* v = &top; v; v = v->superviewPointer()) topChain.push_back(v);
    for (const UIView* v = &view; v; v = v->superviewPointer()) {
        if (v == &top) return false;
        const UIView* parent = v->superviewPointer();
        if (!parent) return false;
        const auto at = std::find(topChain.begin(), topChain.end(), parent);
        if (at == topChain.end()) continue;
        if (at == topChain.begin()) return false;  // inside `top`
        // The branch of `top` under the view that holds both; the view is
        // one of the views holding `top` when it is that branch itself.
        const UIView* topBranch = *(at - 1);
        if (topBranch == v) return false;
        return screenCoverIndexOf(*parent, v) < screenCoverIndexOf(*parent, topBranch);
    }
    return false;
}

bool ScreenCover::covers(const UIView& view) const {
    if (tops_.empty()) return false;
    const Rect area = view.convertRectToView(view.bounds(), nullptr);
    for (const auto& top : tops_) {
        if (top.area.containsRect(area) && drawnBefore(view, *top.view)) return true;
    }
    return false;
}

}  // namespace platform
