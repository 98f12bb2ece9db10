/*
 * Keeps a window's view tree in step with its visibility and its root controller, and tracks the
 * key window. Showing the window, or changing the controller while it is shown, installs the
 * controller's view; while hidden, a new controller is only remembered. The key window is held
 * weakly, so readers get null once it has gone.
 */
#include "platform/ui/UIWindow.h"

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/ui/UIViewController.h"

namespace platform {

struct UIWindow::KeyWindow {
    std::weak_ptr<UIWindow> window;
};

namespace {
// Reading never makes the holder: views may ask while their owner ends.
std::shared_ptr<UIWindow> currentKeyWindow() {
    const auto held = InstanceOwner::installed<UIWindow::KeyWindow>();
    return held ? held->window.lock() : nullptr;
}
}  // namespace

UIWindow::UIWindow()
    : UIWindow(Rect(0, 0, Device::currentDevice().screenWidth(), Device::currentDevice().screenHeight())) {}

// The qualified call bypasses this class's own setHidden, which would also notify subviews.
UIWindow::UIWindow(const Rect& frame) : UIView(frame) { UIView::setHidden(true); }

UIWindow::~UIWindow() = default;

void UIWindow::installRootView() {
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // A view already in this window keeps its place; otherwise index 0 puts it beneath the others.
    if (v->superviewPointer() != this) insertSubviewAtIndex(v, 0);
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    QUILL_MAIN_THREAD("UIWindow");
    if (controller == root_) return;
    auto old = root_;
    root_ = controller;
    if (old) {
        // Removed only if it still hangs in this window; a view that has moved to another parent
        // is left there.
        if (auto ov = old->viewIfLoaded(); ov && ov->superviewPointer() == this) ov->removeFromSuperview();
    }
    if (!isHidden()) installRootView();
}

void UIWindow::makeKeyAndVisible() {
    // Set before the window is shown, so code notified by setHidden already finds it as the key
    // window. The window must be owned by a shared pointer, or shared_from_this throws.
    InstanceOwner::shared<KeyWindow>()->window = std::static_pointer_cast<UIWindow>(shared_from_this());
    setHidden(false);
}

bool UIWindow::isKeyWindow() const { return currentKeyWindow().get() == this; }

std::shared_ptr<UIWindow> UIWindow::keyWindow() { return currentKeyWindow(); }

void UIWindow::setHidden(bool hidden) {
    QUILL_MAIN_THREAD("UIWindow");
    if (hidden == isHidden()) return;
    UIView::setHidden(hidden);
    if (!hidden) installRootView();
    // The views stay; their controllers come on screen or leave it.
    auto copy = subviews();
    // Walks a copy, since a notified view may add or remove subviews.
    for (auto& sub : copy) {
        sub->notifyWillMoveToWindow(hidden ? nullptr : this);
        sub->notifyDidMoveToWindow();
    }
}

std::shared_ptr<UIViewController> UIWindow::topViewController() const {
    auto c = root_;
    while (c && c->presentedViewController()) c = c->presentedViewController();
    return c;
}

void UIWindow::didAddSubview(UIView* view) {
    auto lock = lockView_.lock();
    // Nothing to do when the added view is the lock view itself, or when the lock view is not a
    // child of this window.
    if (!lock || view == lock.get() || lock->superviewPointer() != this) return;
    bringSubviewToFront(lock);
}

double UIWindow::safeAreaBottomInset() const { return Device::currentDevice().safeAreaBottomInset(); }

}  // namespace platform
