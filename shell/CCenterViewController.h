#pragma once
#include <memory>
#include <vector>

#include "platform/ui/UIViewController.h"
#include "shell/CMasterViewController.h"

// The iPad centre pane: the home menu's navigation controller lives in its
// master controller's view; at most one flow is put over it, presented in a
// host controller of its own so that it covers only this pane.
class CCenterViewController : public platform::UIViewController {
public:
    using ControllerList = std::vector<std::shared_ptr<platform::UIViewController>>;

    std::shared_ptr<CMasterViewController> masterViewController() const { return masterViewController_; }
    void setMasterViewController(std::shared_ptr<CMasterViewController> c) { masterViewController_ = std::move(c); }
    std::shared_ptr<platform::UIViewController> parentController() const { return parentController_.lock(); }
    void setParentController(std::weak_ptr<platform::UIViewController> c) { parentController_ = std::move(c); }
    // Flows over the centre, the last on top; absent until the first.
    const std::shared_ptr<ControllerList>& subViewControllers() const { return subViewControllers_; }
    // Flows whose dismissal is under way.
    const std::shared_ptr<ControllerList>& trashControllerArr() const { return trashControllerArr_; }

    // Puts the flow over the centre, taking down (without animation) any
    // flow already there.
    void presentController(const std::shared_ptr<platform::UIViewController>& controller);
    // Takes the top flow down, animated; nothing when there is none.
    void dismissCurrentViewController();
    void dismissWithViewControllerAnimation(const std::shared_ptr<platform::UIViewController>& controller,
                                            bool animated);
    // The centre content (the home menu's navigation controller) is not a
    // host; the master's last other child is.
    void setCenterContent(std::weak_ptr<platform::UIViewController> content) { centerContent_ = std::move(content); }

    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation) const override { return true; }
    uint64_t supportedInterfaceOrientations() const override { return platform::UIInterfaceOrientationMaskAll; }

private:
    std::shared_ptr<platform::UIViewController> lastHost() const;

    std::shared_ptr<CMasterViewController> masterViewController_;
    std::weak_ptr<platform::UIViewController> parentController_;
    std::weak_ptr<platform::UIViewController> centerContent_;
    std::shared_ptr<ControllerList> subViewControllers_;
    std::shared_ptr<ControllerList> trashControllerArr_;
};
