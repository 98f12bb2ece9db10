#pragma once
#include <memory>
#include <vector>

#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UIToolbar.h"
#include "platform/ui/UIViewController.h"

namespace platform {

// A stack of screens with a navigation bar on top and an optional toolbar at
// the bottom. Only the top screen's view is in the controller's view. Pushing
// a controller that is already in a stack, or has another parent, is refused
// and logged; popping the root does nothing.
class UINavigationController : public UIViewController {
public:
    static constexpr double kBarHeight = 44.0;
    static constexpr double kToolbarHeight = 44.0;

    UINavigationController();
    explicit UINavigationController(const std::shared_ptr<UIViewController>& root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated);
    std::shared_ptr<UIViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top controller, or what it presents.
    std::shared_ptr<UIViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The popped controller; empty when only the root is left.
    virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& target,
                                                                      bool animated);

    std::shared_ptr<UINavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The toolbar shows the top controller's toolbar items; hidden at first.
    std::shared_ptr<UIToolbar> toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    void updateToolbarItems();
    // Where the top controller's view goes.
    Rect contentFrame() const;

    void loadView() override;
    // Navigation stacks turn to every orientation, whatever their screens ask.
    uint64_t supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }
    void viewWillLayoutSubviews() override;

private:
    void syncBar();
    // Shows `to` in place of `from` (either may be empty) and calls the
    // appearance methods when this controller is on screen; `after` runs when
    // the transition has finished.
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool animated, std::function<void()> after);
    std::vector<std::shared_ptr<UIViewController>> popDownTo(size_t keep, bool animated);

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIToolbar> toolbar_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
};

}  // namespace platform
