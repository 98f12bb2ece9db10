#pragma once
#include "platform/ui/UIViewController.h"

// The host of the iPad centre pane's content: the home menu's navigation
// controller and the hosts of the flows put over it are its children.
class CMasterViewController : public platform::UIViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation) const override { return true; }
    uint64_t supportedInterfaceOrientations() const override { return platform::UIInterfaceOrientationMaskAll; }
};
