/*
 * Keeps a stack of child controllers and shows the last one's view between a navigation bar and a
 * toolbar. Pushes, pops and whole-stack replacements follow one path: they change stack_, call
 * syncBar, then let transition swap the views and send the appearance calls. Parent changes are
 * finished in the callback given to transition, which runs after an animation or at once. Both
 * bars are made on first use, and the changes also work before the container's view is loaded.
 */
#include "platform/ui/UINavigationController.h"

#include <algorithm>

#include "platform/ui/UILog.h"
#include "platform/ui/UIViewAnimation.h"

namespace platform {

UINavigationController::UINavigationController() = default;

UINavigationController::UINavigationController(const std::shared_ptr<UIViewController>& root) {
    if (!root) return;
    // The root is adopted without a transition, as no view is loaded yet. The bar does not exist
    // either; it picks up the stack when navigationBar creates it.
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(this);
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<UINavigationBar>();
        bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        // The controller owns the bar and the bar owns this action, so a strong reference would
        // form a cycle that is never freed. The first call must come once a shared_ptr owns the
        // controller; before that the weak reference is empty and the back action does nothing.
        std::weak_ptr<UIViewController> weak = weak_from_this();
        bar_->setBackAction([weak] {
            if (auto self = std::static_pointer_cast<UINavigationController>(weak.lock())) {
                self->popViewControllerAnimated(true);
            }
        });
        syncBar();
    }
    return bar_;
}

std::shared_ptr<UIToolbar> UINavigationController::toolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<UIToolbar>();
        toolbar_->setHidden(toolbarHidden_);
        toolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        updateToolbarItems();
    }
    return toolbar_;
}

// Must follow each change of stack_, or the bar keeps showing old items. Before the bar exists
// there is nothing to update.
void UINavigationController::syncBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

void UINavigationController::updateToolbarItems() {
    if (!toolbar_) return;
    auto top = topViewController();
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<UIBarButtonItem>>{});
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    navigationBar()->setHidden(hidden);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void UINavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    toolbar()->setHidden(hidden);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

Rect UINavigationController::contentFrame() const {
    auto v = viewIfLoaded();
    if (!v) return Rect();
    Rect b = v->bounds();
    double top = barHidden_ ? 0.0 : kBarHeight;
    double bottom = toolbarHidden_ ? 0.0 : kToolbarHeight;
    // The height is clamped at zero for a view shorter than the bars that are showing.
    return Rect(0, top, b.width(), std::max(0.0, b.height() - top - bottom));
}

void UINavigationController::loadView() {
    UIViewController::loadView();
    auto v = viewIfLoaded();
    v->addSubview(navigationBar());
    v->addSubview(toolbar());
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrame());
        // Index 0 puts the content beneath the two bars added above.
        v->insertSubviewAtIndex(tv, 0);
    }
    viewWillLayoutSubviews();
}

void UINavigationController::viewWillLayoutSubviews() {
    auto v = viewIfLoaded();
    if (!v) return;
    Rect b = v->bounds();
    navigationBar()->setFrame(Rect(0, 0, b.width(), kBarHeight));
    toolbar()->setFrame(Rect(0, b.height() - kToolbarHeight, b.width(), kToolbarHeight));
    if (auto top = topViewController()) {
        // A top view that is not directly inside this container is left alone, so its frame is not
        // overwritten here.
        if (auto tv = top->viewIfLoaded(); tv && tv->superviewPointer() == v.get()) tv->setFrame(contentFrame());
    }
}

// Swaps the view of one controller for another's. Appearance calls are sent when the container is
// on screen and the controller really changes; with the same controller on both sides the view is
// just reframed.
void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool animated,
                                        std::function<void()> after) {
    auto container = viewIfLoaded();
    // With no container view there is nothing to swap: the parent bookkeeping runs at once, and
    // loadView later inserts whichever controller is on top.
    if (!container) {
        if (after) after();
        return;
    }
    auto state = appearanceState();
    bool onScreen = state == AppearanceState::Appeared || state == AppearanceState::Appearing;
    bool change = from != to;
    // Loads the view before the appearance calls, so that the controller has one when they arrive.
    if (to) to->loadViewIfNeeded();
    if (onScreen && change) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    if (to) {
        auto tv = to->view();
        tv->setFrame(contentFrame());
        if (tv->superviewPointer() != container.get()) container->insertSubviewAtIndex(tv, 0);
    }
    if (from && change) {
        if (auto fv = from->viewIfLoaded(); fv && fv->superviewPointer() == container.get()) fv->removeFromSuperview();
    }
    updateToolbarItems();
    // Holds both controllers by shared pointer, so they live until a delayed finish has closed
    // their appearance transitions.
    auto finish = [from, to, onScreen, change, after = std::move(after)] {
        if (onScreen && change) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (after) after();
    };
    // In the immediate case the end calls and the callback have run before push or pop returns.
    if (animated && onScreen && change) UIViewAnimation::runAfter(kTransitionDuration, std::move(finish));
    else finish();
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() || controller->parentPointer() ||
        controller.get() == this) {
        UILog::warn("refused to push " + controller->debugName() +
                    ": it is already in a navigation stack or has another parent");
        return;
    }
    // Read before the push, which makes the new controller the top.
    auto from = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    syncBar();
    // Keeps this controller alive until the callback, which compares against the raw parent
    // pointer.
    auto keep = weak_from_this().lock();
    UIViewController* parent = this;
    transition(from, controller, animated, [keep, parent, controller] {
        // The controller may have lost this parent during the animation; then it is not told that
        // it moved here.
        if (controller->parentPointer() == parent) controller->didMoveToParentViewController(parent);
    });
}

// Keeps the first keepCount controllers. With A, B, C, D and keepCount 2 it returns C and D, and
// the transition goes from D straight to B, so C gets no appearance calls. A count of 0, or one
// that covers the whole stack, changes nothing, so the root cannot be popped.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::popDownTo(size_t keepCount, bool animated) {
    if (keepCount == 0 || keepCount >= stack_.size()) return {};
    std::vector<std::shared_ptr<UIViewController>> popped(stack_.begin() + static_cast<std::ptrdiff_t>(keepCount),
                                                          stack_.end());
    auto from = stack_.back();
    stack_.resize(keepCount);
    syncBar();
    for (auto& c : popped) c->willMoveToParentViewController(nullptr);
    auto keep = weak_from_this().lock();
    // Popped controllers stay children until the transition ends, and the captured copy keeps them
    // alive until then.
    transition(from, stack_.back(), animated, [keep, popped] {
        for (auto& c : popped) c->removeFromParentViewController();
    });
    return popped;
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // Three controllers give a count of 2, and a lone root gives 0, which popDownTo refuses. The
    // conditional stops an empty stack from wrapping the unsigned size below zero.
    auto popped = popDownTo(stack_.size() - (stack_.empty() ? 0 : 1), animated);
    return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    return popDownTo(1, animated);
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& target, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), target);
    if (it == stack_.end()) {
        UILog::warn("refused to pop to a controller that is not in the navigation stack");
        return {};
    }
    // A target at index 1 gives a count of 2, so the target itself stays. If it is already on top,
    // nothing is popped.
    return popDownTo(static_cast<size_t>(it - stack_.begin()) + 1, animated);
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers,
                                                bool animated) {
    std::vector<std::shared_ptr<UIViewController>> next;
    for (auto& c : controllers) {
        // Drops nulls, this controller and repeats, keeping the first occurrence. The result may
        // be empty, so unlike the pops this can clear the stack.
        if (c && c.get() != this && std::find(next.begin(), next.end(), c) == next.end()) next.push_back(c);
    }
    std::vector<std::shared_ptr<UIViewController>> removed, added;
    for (auto& c : stack_) {
        if (std::find(next.begin(), next.end(), c) == next.end()) removed.push_back(c);
    }
    for (auto& c : next) {
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) added.push_back(c);
    }
    auto from = topViewController();
    // Going from A, B to A, C, D adopts C and D, tells B it is leaving and leaves A's parent
    // alone. The one transition is from B to D.
    for (auto& c : added) addChildViewController(c);
    for (auto& c : removed) c->willMoveToParentViewController(nullptr);
    stack_ = next;
    syncBar();
    auto keep = weak_from_this().lock();
    UIViewController* parent = this;
    transition(from, topViewController(), animated, [keep, parent, removed, added] {
        for (auto& c : removed) {
            // Parents may have changed while the animation ran, so each controller is checked
            // again before its move is completed.
            if (c->parentPointer() == parent) c->removeFromParentViewController();
        }
        for (auto& c : added) {
            if (c->parentPointer() == parent) c->didMoveToParentViewController(parent);
        }
    });
}

}  // namespace platform
