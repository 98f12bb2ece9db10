#include "shell/CUnlockScreenViewController.h"

#include "platform/ui/UIWindow.h"

std::shared_ptr<CUnlockScreenViewController> CUnlockScreenViewController::initViewControllerWithOpt(int64_t option) {
    auto screen = std::make_shared<CUnlockScreenViewController>();
    screen->setOptType(option);
    return screen;
}

void CUnlockScreenViewController::showUnlockScreen() {
    auto window = platform::UIWindow::keyWindow();
    if (!window || showing_) return;
    window->addSubview(view());
    showing_ = true;
}
