/*
 * Keeps a list of child controllers and shows the selected one's view above a tab bar. When the
 * selected child changes, show swaps the views and, if the container is on screen, wraps the swap
 * in appearance transitions. Until the container's view is loaded just the list and index change;
 * loadView then puts in the child selected by that time.
 */
#include "platform/ui/UITabBarController.h"

#include <algorithm>

#include "platform/ui/UILog.h"

namespace platform {

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
    // Made on first use, so the bar can be set up before the view is loaded.
    if (!tabBar_) {
        tabBar_ = std::make_shared<UITabBar>();
        tabBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    }
    return tabBar_;
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= static_cast<int64_t>(tabs_.size())) return nullptr;
    return tabs_[static_cast<size_t>(selected_)];
}

Rect UITabBarController::contentFrame() const {
    auto v = viewIfLoaded();
    if (!v) return Rect();
    Rect b = v->bounds();
    // The height stops at zero when the container is shorter than the bar.
    return Rect(0, 0, b.width(), std::max(0.0, b.height() - kTabBarHeight));
}

void UITabBarController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers,
                                            bool) {
    std::vector<std::shared_ptr<UIViewController>> accepted;
    for (const auto& c : controllers) {
        if (!c) continue;
        // A child of another parent is skipped and the rest of the list still applies; a repeated
        // controller keeps its first place.
        if (c->parentPointer() && c->parentPointer() != this) {
            UILog::warn("a tab bar controller refused a screen that has another parent");
            continue;
        }
        if (std::find(accepted.begin(), accepted.end(), c) == accepted.end()) accepted.push_back(c);
    }
    // Read before tabs_ is replaced, since show needs the outgoing child.
    auto before = selectedViewController();
    for (const auto& old : tabs_) {
        if (std::find(accepted.begin(), accepted.end(), old) != accepted.end()) continue;
        old->willMoveToParentViewController(nullptr);
        old->removeFromParentViewController();
    }
    for (const auto& c : accepted) {
        // Children that stay get no parent callbacks.
        if (c->parentPointer() == this) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    tabs_ = std::move(accepted);
    // The index is kept, not the controller: with B selected in A, B, the new list B, C selects C.
    // An index past the new end becomes 0.
    if (selected_ < 0 || selected_ >= static_cast<int64_t>(tabs_.size())) selected_ = 0;
    auto after = selectedViewController();
    if (before != after || (after && !after->isViewLoaded())) show(before, after);
}

void UITabBarController::setSelectedIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(tabs_.size())) {
        UILog::warn("a tab bar controller refused to select tab " + std::to_string(index) + ": no such tab");
        return;
    }
    auto before = selectedViewController();
    selected_ = index;
    show(before, selectedViewController());
}

void UITabBarController::show(const std::shared_ptr<UIViewController>& from,
                              const std::shared_ptr<UIViewController>& to) {
    auto container = viewIfLoaded();
    if (!container || from == to) {
        // The same child stays selected but its view was never loaded, so it is put in here
        // without transitions.
        if (container && to && !to->isViewLoaded()) {
            auto tv = to->view();
            tv->setFrame(contentFrame());
            container->insertSubviewAtIndex(tv, 0);
        }
        return;
    }
    // Read once, so that each begin below is matched by an end even if the state changes during
    // the swap.
    auto state = appearanceState();
    bool onScreen = state == AppearanceState::Appeared || state == AppearanceState::Appearing;
    if (onScreen) {
        if (from) from->beginAppearanceTransition(false, false);
        if (to) to->beginAppearanceTransition(true, false);
    }
    if (from) {
        // The outgoing view is not loaded just to be removed, and is left alone if it now sits in
        // another parent.
        if (auto fv = from->viewIfLoaded(); fv && fv->superviewPointer() == container.get()) fv->removeFromSuperview();
    }
    if (to) {
        auto tv = to->view();
        tv->setFrame(contentFrame());
        // Index 0 puts the content behind the tab bar.
        if (tv->superviewPointer() != container.get()) container->insertSubviewAtIndex(tv, 0);
    }
    if (onScreen) {
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
    }
}

void UITabBarController::loadView() {
    UIViewController::loadView();
    auto v = viewIfLoaded();
    v->addSubview(tabBar());
    if (auto shown = selectedViewController()) {
        auto sv = shown->view();
        v->insertSubviewAtIndex(sv, 0);
    }
    // Gives the bar and the selected child's view their frames, which were not set when they were
    // added above.
    viewWillLayoutSubviews();
}

void UITabBarController::viewWillLayoutSubviews() {
    auto v = viewIfLoaded();
    if (!v) return;
    Rect b = v->bounds();
    tabBar()->setFrame(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight));
    if (auto shown = selectedViewController()) {
        if (auto sv = shown->viewIfLoaded(); sv && sv->superviewPointer() == v.get()) sv->setFrame(contentFrame());
    }
}

}  // namespace platform
