#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/UIViewController.h"

// The passcode lock screen. This build has no passcode setting yet, so the
// lock is never on; start-up and the background handling ask it all the same.
class CUnlockScreenViewController : public platform::UIViewController {
public:
    // Whether the passcode lock is on: NO.
    static bool isPasswordLocked() { return false; }

    // Option 1: the lock at launch; option 2: the lock on a return from the
    // background.
    static std::shared_ptr<CUnlockScreenViewController> initViewControllerWithOpt(int64_t option);
    int64_t optType() const { return optType_; }
    void setOptType(int64_t option) { optType_ = option; }

    // Puts the lock view on the key window, above everything else.
    void showUnlockScreen();
    bool isShowing() const { return showing_; }
    void showKeyBoard() {}
    bool canAuthenticateByTouchId() const { return false; }
    void useTouchID() {}

private:
    int64_t optType_ = 1;
    bool showing_ = false;
};
