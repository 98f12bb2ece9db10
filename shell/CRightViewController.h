#pragma once
#include <memory>
#include <vector>

#include "platform/ui/LeadingConstraint.h"
#include "platform/ui/UIViewController.h"

// The iPad detail pane: shows one controller at a time at the right of the
// centre pane, and can widen to the whole screen.
class CRightViewController : public platform::UIViewController {
public:
    static constexpr double kNormalLeading = 384.0;
    static constexpr double kAnimationDuration = 0.5;

    std::shared_ptr<platform::UIView> contentView() const { return contentView_.lock(); }
    void setContentView(std::weak_ptr<platform::UIView> view) { contentView_ = std::move(view); }
    std::shared_ptr<platform::UIViewController> parentController() const { return parentController_.lock(); }
    void setParentController(std::weak_ptr<platform::UIViewController> c) { parentController_ = std::move(c); }
    // The leading constraint between this pane's view and its superview.
    void setLeadingConstraint(std::shared_ptr<platform::LeadingConstraint> c) { leading_ = std::move(c); }
    std::shared_ptr<platform::LeadingConstraint> leadingConstraint() const { return leading_; }
    // The view that changes place with the pane when it closes from full
    // screen.
    void setFullHiddenView(std::weak_ptr<platform::UIView> view) { fullHiddenView_ = std::move(view); }

    const std::vector<std::shared_ptr<platform::UIViewController>>& subViewControllers() const {
        return subViewControllers_;
    }
    std::shared_ptr<platform::UIViewController> currentController() const {
        return subViewControllers_.empty() ? nullptr : subViewControllers_.back();
    }
    bool isFullScreen() const { return isFullScreen_; }

    // Shows the controller, closing the one on show first (no animation);
    // it slides in from the right.
    void addControllerToShow(const std::shared_ptr<platform::UIViewController>& controller);
    // back NO: widen to full screen; YES: back to normal width. Nothing when
    // already so.
    void backOrFullScreen(bool back);
    // Closes the controller on show (fading it out when animated).
    void dismissCurrentViewControllerAnimation(bool animated);

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;

private:
    void removeShown(const std::shared_ptr<platform::UIViewController>& controller);

    std::weak_ptr<platform::UIView> contentView_;
    std::weak_ptr<platform::UIViewController> parentController_;
    std::weak_ptr<platform::UIView> fullHiddenView_;
    std::shared_ptr<platform::LeadingConstraint> leading_;
    std::vector<std::shared_ptr<platform::UIViewController>> subViewControllers_;
    bool isFullScreen_ = false;
};
