/*
 * Keeps weak links to a content view and a parent controller, so the pane owns neither: each
 * getter gives null before its link is set and again once the target is gone. The pane also
 * accepts every interface orientation.
 */
#pragma once
#include <memory>

#include "platform/ui/UIViewController.h"

// The iPad's left pane: holds the icon column in its content area.
class CLeftViewController : public platform::UIViewController {
public:
    std::shared_ptr<platform::UIView> contentView() const { return contentView_.lock(); }
    void setContentView(std::weak_ptr<platform::UIView> view) { contentView_ = std::move(view); }
    std::shared_ptr<platform::UIViewController> parentController() const { return parentController_.lock(); }
    void setParentController(std::weak_ptr<platform::UIViewController> c) { parentController_ = std::move(c); }

    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation) const override { return true; }
    uint64_t supportedInterfaceOrientations() const override { return platform::UIInterfaceOrientationMaskAll; }

private:
    std::weak_ptr<platform::UIView> contentView_;
    std::weak_ptr<platform::UIViewController> parentController_;
};
