/*
 * Shows a password or Touch ID screen over the application and keeps the password in the user
 * defaults as a salted hash, beside an enciphered YES or NO lock flag. Passwords in the older DES
 * form are still accepted until migrateStoredPassword has replaced them. showUnlockScreen puts the
 * view on the key window; a matching password or a biometric success then leads to
 * closeUnlockScreen, which takes the view down, stops keyboard retries and runs the application
 * code chosen by the option. The showing_ flag ties these steps together, so that code runs once
 * per showing.
 */
#include "shell/CUnlockScreenViewController.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "core/DES_Crypt.h"
#include "core/UIDeviceExtension.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/LAContext.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

using namespace platform;

namespace {

// First field of the stored text, by which isHashForm tells the hashed form from the older one.
// Passwords already stored would no longer be recognised if it changed.
constexpr const char* kHashTag = "pbkdf2-sha256";
// Applies to newly made hashes only; the parser takes a salt of another length as long as it is
// not empty.
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// A stored count above this is taken as damage rather than spent.
constexpr long kMaxIterations = 10'000'000;
constexpr double kKeyboardRetrySeconds = 0.3;

std::string unlockScreenLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The same password, salt and count give the same bytes, which lets canUnlockWithPassword check an
// entry without the plain text being stored. Absent when OpenSSL reports failure.
std::optional<std::vector<uint8_t>> pbkdf2(const std::string& password, const std::vector<uint8_t>& salt,
                                           int iterations) {
    std::vector<uint8_t> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1) {
        return std::nullopt;
    }
    return out;
}

// The fields of a stored text that passed parseStoredHash: a count from 1 to kMaxIterations, a
// salt that is not empty and a hash of kHashBytes bytes.
struct StoredHash {
    int iterations = 0;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;
};

// "tag$count$salt$hash"; absent for any other text.
std::optional<StoredHash> parseStoredHash(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find('$', start);
        // The last part runs to the end of the text, and a trailing "$" yields one more, empty
        // part. A surplus separator therefore makes five parts and fails the check for exactly
        // four.
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    if (parts.size() != 4 || parts[0] != kHashTag || parts[1].empty()) return std::nullopt;
    long count = 0;
    // from_chars reports overflow through ec and stops at the first character that is not a digit,
    // so "100x" is caught by comparing end. A minus sign does parse and is refused by the lower
    // bound.
    auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), count);
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || count < 1 || count > kMaxIterations) {
        return std::nullopt;
    }
    auto salt = DES_Crypt::dataWithBase64EncodedString(parts[2]);
    auto hash = DES_Crypt::dataWithBase64EncodedString(parts[3]);
    if (!salt || salt->empty() || !hash || hash->size() != kHashBytes) return std::nullopt;
    return StoredHash{static_cast<int>(count), std::move(*salt), std::move(*hash)};
}

// Looks at the leading tag only. A damaged hash text still counts as hash form, so it is neither
// tried as the older form nor touched by the migration.
bool isHashForm(const std::string& text) { return text.rfind(std::string(kHashTag) + "$", 0) == 0; }

// The DES form's plain text; absent when it does not decipher.
std::optional<std::string> decipherOlderForm(const std::optional<std::string>& stored) {
    // Undoes Base64 first and DES second, the reverse of storeLockFlag. A failure at either step
    // gives nothing, which callers can tell from a wrong but readable text.
    if (!stored) return std::nullopt;
    auto data = DES_Crypt::dataWithBase64EncodedString(stored);
    if (!data || data->empty()) return std::nullopt;
    auto plain = DES_Crypt::DESDecryptWithKey(*data, DES_Crypt::keyText());
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// ---- stored form ----

std::optional<std::string> CUnlockScreenViewController::hashedPassword(const std::string& password, int iterations) {
    std::vector<uint8_t> salt(kSaltBytes);
    // A new random salt for each call makes equal passwords give different stored texts. Without
    // random bytes no hash is made at all.
    if (iterations < 1 || RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
    auto hash = pbkdf2(password, salt, iterations);
    if (!hash) return std::nullopt;
    // The count and salt travel with the hash, so a password can be checked later even if new ones
    // use another count. Base64 has no "$", so the parser can split the text without escapes.
    return std::string(kHashTag) + "$" + std::to_string(iterations) + "$" + DES_Crypt::base64EncodedStringFrom(salt) +
           "$" + DES_Crypt::base64EncodedStringFrom(*hash);
}

std::optional<std::string> CUnlockScreenViewController::lockFlagText() {
    return decipherOlderForm(UserDefaults::standard().stringForKey(kLockFlagKey));
}

bool CUnlockScreenViewController::isPasswordLocked() { return lockFlagText() == std::optional<std::string>("YES"); }

bool CUnlockScreenViewController::storeLockFlag(const std::string& text) {
    // The ciphertext is binary and the defaults entry is a string, hence the Base64 step. When
    // enciphering fails, the earlier flag is left as it was.
    auto data = DES_Crypt::DESEncryptWithKey(bytesOf(text), DES_Crypt::keyText());
    if (!data) return false;
    return UserDefaults::standard().setString(kLockFlagKey, DES_Crypt::base64EncodedStringFrom(*data));
}

bool CUnlockScreenViewController::canUnlockWithPassword(const std::string& password) {
    auto stored = UserDefaults::standard().stringForKey(kPasswordKey);
    // With no password stored, no entry matches, not even an empty one.
    if (!stored) return false;
    if (isHashForm(*stored)) {
        auto parsed = parseStoredHash(*stored);
        if (!parsed) return false;
        // The entry is hashed with the stored salt and count, not with new ones; otherwise even
        // the right password would give other bytes.
        auto hash = pbkdf2(password, parsed->salt, parsed->iterations);
        return hash && sameBytes(*hash, parsed->hash);
    }
    // An older value that start-up could not yet replace.
    auto plain = decipherOlderForm(stored);
    return plain && sameBytes(bytesOf(*plain), bytesOf(password));
}

bool CUnlockScreenViewController::setPassword(const std::optional<std::string>& password) {
    auto& defaults = UserDefaults::standard();
    if (password) {
        // The hash is made before anything is written, so a failure here keeps the old password
        // and flag. An empty string is hashed like any other password; only an absent value
        // removes the entry.
        auto stored = hashedPassword(*password);
        if (!stored) return false;
        defaults.setString(kPasswordKey, *stored);
        storeLockFlag("YES");
    } else {
        defaults.removeObjectForKey(kPasswordKey);
        storeLockFlag("NO");
    }
    defaults.synchronize();
    return true;
}

void CUnlockScreenViewController::migrateStoredPassword() {
    auto& defaults = UserDefaults::standard();
    auto stored = defaults.stringForKey(kPasswordKey);
    // Makes repeated calls harmless: once the hash form is stored, there is nothing left to do.
    if (!stored || isHashForm(*stored)) return;
    auto plain = decipherOlderForm(stored);
    // On this or the next failure the older value stays in place, and canUnlockWithPassword can
    // still try it. The lock flag is not part of the migration.
    if (!plain) return;
    auto hashed = hashedPassword(*plain);
    if (!hashed) return;
    defaults.setString(kPasswordKey, *hashed);
    defaults.synchronize();
}

// ---- the screen ----

std::shared_ptr<CUnlockScreenViewController> CUnlockScreenViewController::self() {
    // Needs the screen to be owned by a shared_ptr, as initViewControllerWithOpt makes it; calling
    // this from a constructor would fail.
    return std::static_pointer_cast<CUnlockScreenViewController>(shared_from_this());
}

void CUnlockScreenViewController::registerInterfaceFiles() {
    // Both names are registered together below, so testing one of them is enough.
    if (InterfaceFile::isRegistered("CUnlockScreenViewController")) return;
    auto builder = [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        auto& device = Device::currentDevice();
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        // Opaque: nothing of the application shows through the lock.
        root->setBackgroundColor(Color::blackColor());
        auto background = std::make_shared<UIImageView>(root->bounds());
        // The panel's origin is only provisional; viewDidLayoutSubviews places its centre.
        auto panel = std::make_shared<UIView>(Rect(0, 0, 300, 180));
        auto tip = std::make_shared<UILabel>(Rect(20, 10, 260, 30));
        auto field = std::make_shared<UITextField>(Rect(20, 60, 260, 40));
        field->setSecureTextEntry(true);
        auto button = std::make_shared<UIButton>(Rect(20, 120, 260, 44));
        panel->addSubview(tip);
        panel->addSubview(field);
        panel->addSubview(button);
        root->addSubview(background);
        root->addSubview(panel);
        contents.addObject(root);
        auto* screen = owner.as<CUnlockScreenViewController>();
        // An owner of another type still gets the view among the contents, but no outlets and no
        // button action.
        if (!screen) return;
        screen->setView(root);
        screen->setOutlets(background, panel, tip, field, button);
        button->addTarget(screen->self(), &CUnlockScreenViewController::unlockBtnClicked, UIControlEventTouchUpInside);
    };
    InterfaceFile::registerBuilder("CUnlockScreenViewController", builder);
    InterfaceFile::registerBuilder("CUnlockScreenViewController-iPad", builder);
}

std::shared_ptr<CUnlockScreenViewController> CUnlockScreenViewController::initViewControllerWithOpt(int64_t option) {
    // The builders must be registered before the view is first loaded, since the name set below is
    // looked up among them.
    registerInterfaceFiles();
    auto screen = std::make_shared<CUnlockScreenViewController>();
    screen->setNibName(CAppDelegate::isRunningOnIPhoneDevice() ? "CUnlockScreenViewController"
                                                               : "CUnlockScreenViewController-iPad");
    screen->setOptType(option);
    return screen;
}

void CUnlockScreenViewController::setOutlets(const std::shared_ptr<UIImageView>& background,
                                             const std::shared_ptr<UIView>& panel,
                                             const std::shared_ptr<UILabel>& tip,
                                             const std::shared_ptr<UITextField>& field,
                                             const std::shared_ptr<UIButton>& button) {
    backgroundImageView_ = background;
    unlockScreenView_ = panel;
    unlockTipTitle_ = tip;
    passwordTextField_ = field;
    unlockBtn_ = button;
}

void CUnlockScreenViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        if (UIDeviceExtension::isPhone4inchDevice()) {
            if (auto bg = backgroundImageView()) bg->setImage(UIImage::imageNamed("login_bg_4_0"));
        }
    } else {
        // The pad picture is only kept here; viewDidLayoutSubviews puts it into the background
        // view.
        padBG2_ = UIImage::imageNamed("pad_login_bg_h");
    }
    if (auto field = passwordTextField()) {
        field->setPlaceholder(unlockScreenLocalized("Unlock_Screen_Passwd_Placeholder_key"));
        field->setPlaceholderColor(Color{1, 1, 1, 0.6});  // the light text colour
    }
    if (auto tip = unlockTipTitle()) tip->setText(unlockScreenLocalized("Unlock_Screen_Tip_1_key"));
    if (auto button = unlockBtn()) button->setTitleForState(unlockScreenLocalized("Unlock_Screen_Unlock_Btn_key"), UIControlStateNormal);
}

void CUnlockScreenViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (canAuthenticateByTouchId()) useTouchID();
}

void CUnlockScreenViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    auto super = root ? root->superview() : nullptr;
    // The view takes its size from its holder, so there is nothing to lay out until it has one.
    if (!super) return;
    const Size size = super->bounds().size;
    root->setFrame(Rect(0, 0, size.width, size.height));
    auto panel = unlockScreenView();
    if (!CAppDelegate::isRunningOnIPhoneDevice()) {
        if (auto bg = backgroundImageView()) {
            bg->setFrame(Rect(0, 0, size.width, size.height));
            bg->setImage(padBG2_);
        }
        // In a 1024 by 768 holder the centre is at 512, 184, so the 180-point panel covers y 94 to
        // 274, leaving the lower part of the screen to the keyboard.
        if (panel) panel->setCenter(Point{size.width * 0.5, size.height * 0.5 - 200});
    } else if (panel) {
        // On the phone only the height is set; the panel keeps its horizontal centre.
        panel->setCenter(Point{panel->center().x, UIDeviceExtension::isPhone4inchDevice() ? 170.0 : 122.0});
    }
}

uint64_t CUnlockScreenViewController::supportedInterfaceOrientations() const {
    // These are orientation mask bits: 6 is 2 + 4, the two portrait ones, 24 is 8 + 16, the two
    // landscape ones, and 30 is all four. A pad without an application delegate or framework gets
    // landscape only.
    if (CAppDelegate::isRunningOnIPhoneDevice()) return 6;
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    return framework && framework->allowPortraitOniPad() ? 30 : 24;
}

void CUnlockScreenViewController::showUnlockScreen() {
    auto window = UIWindow::keyWindow();
    // A second call while the screen is up does nothing, so the view is not added twice. Without a
    // key window showing_ stays false and a later call can try again.
    if (!window || showing_) return;
    auto root = view();
    window->addSubview(root);
    window->setTopmostLockView(root);
    showing_ = true;
}

void CUnlockScreenViewController::showKeyBoard() {
    // Ends the chain of retries once the screen has been closed.
    if (!showing_) return;
    auto field = passwordTextField();
    if (field && field->becomeFirstResponder()) return;
    auto keep = self();
    // The field can refuse the focus, so the request is repeated every 0.3 seconds until it is
    // accepted. The pending call holds the screen alive; closeUnlockScreen cancels it.
    RunLoop::main().performAfterDelay(keep, kKeyboardRetrySeconds, [keep] { keep->showKeyBoard(); });
}

bool CUnlockScreenViewController::canAuthenticateByTouchId() const {
    // Tested before a context is made, so that systems without the class answer no.
    if (!LAContext::classAvailable()) return false;
    LAContext context;
    return context.canEvaluatePolicy(LAContext::kPolicyDeviceOwnerAuthenticationWithBiometrics);
}

void CUnlockScreenViewController::useTouchID() {
    LAContext context;
    // The reply arrives later, so the handler holds its own reference to the screen until then.
    auto keep = self();
    context.evaluatePolicy(LAContext::kPolicyDeviceOwnerAuthenticationWithBiometrics, "Use TouchID to unlock",
                           [keep](bool success, int64_t) {
                               // Only the hand-over happens on the reply's thread.
                               RunLoop::main().post([keep, success] {
                                   if (success) {
                                       // Lifts a lock left by an earlier wrong password before
                                       // closeUnlockScreen starts application code that may
                                       // register alerts.
                                       CAlertViewManager::sharedInstance()->unlockRegistration();
                                       keep->closeUnlockScreen();
                                   } else {
                                       // A failed or cancelled check falls back to typing the
                                       // password.
                                       keep->showKeyBoard();
                                   }
                               });
                           });
}

void CUnlockScreenViewController::unlockBtnClicked(UIControl&) {
    auto field = passwordTextField();
    const bool right = canUnlockWithPassword(field ? field->text() : std::string());
    auto alerts = CAlertViewManager::sharedInstance();
    // An earlier wrong attempt left registration locked; it has to be opened again before this
    // attempt's alert can be registered below.
    alerts->unlockRegistration();
    if (right) {
        // Closing can make the application delegate drop its reference, so the block brings its
        // own.
        auto keep = self();
        RunLoop::main().postAndWait([keep] { keep->closeUnlockScreen(); });
        return;
    }
    auto alert = std::make_shared<UIAlertView>(unlockScreenLocalized("Alert_Title_Info_Key"),
                                               unlockScreenLocalized("Alert_Lable_PasswordFailed_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(), unlockScreenLocalized("Alert_Button_OK_Key"));
    // The alert goes in while registration is open, and only then is it locked. The lock lasts
    // until the next attempt or a biometric success.
    alerts->registration(alert);
    alerts->lockRegistration();
}

void CUnlockScreenViewController::closeUnlockScreen() {
    // Clearing the delegate's reference at the end may release the last other owner, so this one
    // keeps the object alive to the end of the method.
    auto keep = self();
    auto root = viewIfLoaded();
    if (showing_) {
        if (root) {
            // Cleared only if the window still names this view, so another lock view registered
            // since then stays in place.
            if (auto window = root->window(); window && window->topmostLockView() == root) {
                window->setTopmostLockView(nullptr);
            }
            root->removeFromSuperview();
        }
        // Reset before the application code runs, so a nested or second call to close finds the
        // screen already down and does not run that code again.
        showing_ = false;
        RunLoop::main().cancelPreviousPerformRequests(this);
        enterQuillmereWorld();
    } else if (root && root->superviewPointer()) {
        root->removeFromSuperview();
    }
    // The delegate may already hold a newer unlock screen, which must not be dropped here.
    if (auto app = CAppDelegate::sharedAppDelegate(); app && app->unlockSreenViewController() == keep) {
        app->setUnlockSreenViewController(nullptr);
    }
}

void CUnlockScreenViewController::enterQuillmereWorld() {
    auto app = CAppDelegate::sharedAppDelegate();
    if (!app) return;
    // Option 2 means a return to the foreground; any other value is treated as the first start.
    if (optType_ == 2) {
        app->performCodeAfterEnterFroeground();
    } else {
        app->performCodeAfterFristStart();
    }
}
