#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIViewController.h"

namespace platform {
class UIButton;
class UIControl;
class UIImage;
class UIImageView;
class UILabel;
class UITextField;
class UIView;
}  // namespace platform

// The passcode lock screen, and the stored form of the lock.
//
// "isOpenProtection" holds the DES/Base64 form of "YES" or "NO" (DES_Crypt).
// "systemPassword" holds a salted slow hash of the passcode, one text:
//   "pbkdf2-sha256$<iterations>$<Base64 salt>$<Base64 hash>"
// (PBKDF2-HMAC-SHA256, a random 16-byte salt, 32-byte hash), so nothing on
// the device can give the passcode back. Values written by older releases in
// the DES form are replaced by their hash once at start-up
// (migrateStoredPassword).
class CUnlockScreenViewController : public platform::UIViewController {
public:
    static constexpr const char* kLockFlagKey = "isOpenProtection";
    static constexpr const char* kPasswordKey = "systemPassword";
    static constexpr int kHashIterations = 120000;

    // Whether the lock is on: "isOpenProtection" deciphers to exactly "YES".
    static bool isPasswordLocked();
    // Whether the stored passcode is exactly this text.
    static bool canUnlockWithPassword(const std::string& password);

    // The writing side, for the settings: a passcode stores its hash and the
    // flag "YES"; none removes the passcode and stores the flag "NO". The
    // defaults are synchronised. False when the hash could not be made.
    static bool setPassword(const std::optional<std::string>& password);
    // Stores a flag text in its enciphered form (not synchronised).
    static bool storeLockFlag(const std::string& text);
    // The flag's deciphered text; absent when missing or not decipherable.
    static std::optional<std::string> lockFlagText();
    // Replaces a passcode still stored in the older DES form by its hash. A
    // value that does not decipher is left as it is (it never matches).
    static void migrateStoredPassword();
    // The stored form of a passcode (a fresh salt each time); absent when no
    // random salt could be had.
    static std::optional<std::string> hashedPassword(const std::string& password, int iterations = kHashIterations);

    // Option 1: the lock at launch; option 2: the lock on a return from the
    // background.
    static std::shared_ptr<CUnlockScreenViewController> initViewControllerWithOpt(int64_t option);
    static void registerInterfaceFiles();

    int64_t optType() const { return optType_; }
    void setOptType(int64_t option) { optType_ = option; }
    bool isShowing() const { return showing_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;

    // Puts the lock view above everything on the key window.
    void showUnlockScreen();
    // Raises the keyboard on the passcode field, retrying every 0.3 s until
    // the field takes focus or the screen no longer shows.
    void showKeyBoard();
    bool canAuthenticateByTouchId() const;
    void useTouchID();
    void unlockBtnClicked(platform::UIControl& sender);
    void closeUnlockScreen();
    void enterQuillmereWorld();

    // Outlets.
    std::shared_ptr<platform::UIImageView> backgroundImageView() const { return backgroundImageView_.lock(); }
    std::shared_ptr<platform::UIView> unlockScreenView() const { return unlockScreenView_.lock(); }
    std::shared_ptr<platform::UILabel> unlockTipTitle() const { return unlockTipTitle_.lock(); }
    std::shared_ptr<platform::UITextField> passwordTextField() const { return passwordTextField_.lock(); }
    std::shared_ptr<platform::UIButton> unlockBtn() const { return unlockBtn_.lock(); }
    void setOutlets(const std::shared_ptr<platform::UIImageView>& background,
                    const std::shared_ptr<platform::UIView>& panel, const std::shared_ptr<platform::UILabel>& tip,
                    const std::shared_ptr<platform::UITextField>& field,
                    const std::shared_ptr<platform::UIButton>& button);

    std::string debugName() const override { return "CUnlockScreenViewController"; }

private:
    std::shared_ptr<CUnlockScreenViewController> self();

    int64_t optType_ = 1;
    bool showing_ = false;
    std::weak_ptr<platform::UIImageView> backgroundImageView_;
    std::weak_ptr<platform::UIView> unlockScreenView_;
    std::weak_ptr<platform::UILabel> unlockTipTitle_;
    std::weak_ptr<platform::UITextField> passwordTextField_;
    std::weak_ptr<platform::UIButton> unlockBtn_;
    std::shared_ptr<platform::UIImage> padBG2_;
};
