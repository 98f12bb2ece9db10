#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/UIView.h"

namespace platform {

class UIViewController;

// A window: the root of a view tree that can be on screen. It starts hidden;
// makeKeyAndVisible shows it and makes it the key window. Its root
// controller's view is its first subview; other views added later (a lock
// screen, presented screens) stay above it in the order they were added.
class UIWindow : public UIView {
public:
    // The size of the device's screen.
    UIWindow();
    explicit UIWindow(const Rect& frame);
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<UIWindow> keyWindow();

    void setHidden(bool hidden) override;

    // The bottom safe-area inset of the screen the window fills (points).
    double safeAreaBottomInset() const;
    // The window's interface style: 0 unspecified, 1 light, 2 dark.
    int64_t overrideUserInterfaceStyle() const { return interfaceStyle_; }
    void setOverrideUserInterfaceStyle(int64_t style) { interfaceStyle_ = style; }

    // The controller on top: the root controller, followed up its chain of
    // presented controllers.
    std::shared_ptr<UIViewController> topViewController() const;

    // A view kept above everything added to the window after it (the lock
    // screen): later views, presented screens included, go beneath it. Held
    // weakly; empty clears it.
    void setTopmostLockView(const std::shared_ptr<UIView>& view) { lockView_ = view; }
    std::shared_ptr<UIView> topmostLockView() const { return lockView_.lock(); }

    // The key window, held by the current owner.
    struct KeyWindow;

protected:
    void didAddSubview(UIView* view) override;

private:
    void installRootView();
    std::shared_ptr<UIViewController> root_;
    int64_t interfaceStyle_ = 0;
    std::weak_ptr<UIView> lockView_;
};

}  // namespace platform
