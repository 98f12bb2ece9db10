#pragma once
#include <memory>

#include "platform/ui/UIViewController.h"

// The iPad icon column. This build shows its buttons only; where they lead
// comes with the screens they open.
class CLeftToolbarViewController : public platform::UIViewController {
public:
    static std::shared_ptr<CLeftToolbarViewController> initFromInterfaceFile();
    static void registerInterfaceFiles();
};
