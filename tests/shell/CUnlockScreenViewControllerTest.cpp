/*
 * Exercises the passcode lock from its stored settings to the work that runs after unlocking. The
 * defaults hold an enciphered on/off flag and a salted hash of the passcode; launching or going to
 * the background reads them and puts the lock view on top of the key window. A right passcode or a
 * Touch ID success closes the screen and releases the work held back: first-start work in mode 1,
 * foreground work in mode 2. Tests share the defaults, the cipher key, the biometric settings and
 * the main run loop, so they set these up before calling launch().
 */
#include "shell/CUnlockScreenViewController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ShellTestSupport.h"
#include "core/DES_Crypt.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/LAContext.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "shell/ShellLayerHooks.h"

using namespace platform;

namespace {

// The first eight characters are the DES key behind the vectors below; changing them makes those
// vectors unreadable.
constexpr const char* kKeyText = "QuillmereStoredSecretKey26";
// DES-ECB of "YES" under the key "Quillmer", as the command-line tool writes it.
constexpr const char* kYesVector = "lIKcTXLurxc=";
// The same for "yes" and for the passcode "old-pass" (an older release's value).
constexpr const char* kLowerYesVector = "/vz2yhr8OpY=";
constexpr const char* kOldPassVector = "jCqQI2gxAkAdobx/JUpSQg==";

class CUnlockScreenViewControllerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Set again for each test, since one of them switches to another key text.
        DES_Crypt::setKeyText(std::string(kKeyText));
    }
    void TearDown() override {
        // Drains biometric replies before the base class tears down, so that none arrives once the
        // test's objects are gone.
        RunLoop::main().runUntil([] { return LAContext::pendingReplies() == 0; }, 20);
        ShellTest::TearDown();
    }

    static UserDefaults& defaults() { return UserDefaults::standard(); }

    // Counts the first-start and foreground work through the hooks they call.
    void countWork() {
        // The whole set of application hooks is replaced, so those not filled in here are left
        // default-constructed. The lambdas capture the fixture and are valid only while it lives.
        // Call this before launch(), or the first start goes uncounted.
        CAppDelegate::UpperHooks hooks;
        hooks.makeAskForReview = [this]() -> std::shared_ptr<CReviewPrompt> {
            // The hook doubles as the counter for first-start work; returning null means no prompt
            // is made.
            ++firstStarts;
            return nullptr;
        };
        hooks.progressEnterForeground = [this] { ++foregrounds; };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
    }
    // Lets a biometric reply come back and be handled on the main thread.
    static void waitForTouchId() {
        // Two steps are needed: the first waits until no reply is outstanding, the second runs
        // what the replies queued on the main loop.
        RunLoop::main().runUntil([] { return LAContext::pendingReplies() == 0; }, 20);
        RunLoop::main().runUntilIdle();
    }
    // Null means either no application delegate or no lock screen held by it; after an unlock the
    // tests take null as proof that the lock is gone.
    static std::shared_ptr<CUnlockScreenViewController> lockScreen() {
        auto app = CAppDelegate::sharedAppDelegate();
        return app ? app->unlockSreenViewController() : nullptr;
    }
    static bool lockViewOnTop() {
        auto screen = lockScreen();
        auto window = UIWindow::keyWindow();
        // The last subview is the topmost one. Asking for the view only if loaded keeps this check
        // from creating it.
        return screen && window && !window->subviews().empty() && window->subviews().back() == screen->viewIfLoaded();
    }
    static void typeAndUnlock(const std::string& text) {
        auto screen = lockScreen();
        // A fatal assertion in a helper leaves just the helper, so the calling test goes on after
        // a failure here.
        ASSERT_TRUE(screen);
        screen->passwordTextField()->setText(text);
        // The local pointer keeps the screen alive during the tap, which may make the application
        // delegate let go of it.
        screen->unlockBtn()->tap();
    }
    static std::vector<std::string> shownMessages() {
        std::vector<std::string> messages;
        for (const auto& dialog : DialogView::shownDialogs()) {
            // Dialogs of other kinds are skipped, so an empty result means no alert is showing,
            // not that no dialog is.
            if (auto alert = std::dynamic_pointer_cast<UIAlertView>(dialog)) messages.push_back(alert->message());
        }
        return messages;
    }

    // GoogleTest builds a new fixture for each test, so both counters start at zero.
    int firstStarts = 0;
    int foregrounds = 0;
};

TEST_F(CUnlockScreenViewControllerTest, LockFlagIsOnOnlyForTheEncipheredYes) {
    // Anything but the exact enciphered "YES" reads as unlocked, including a missing value and the
    // bare word. "AAAA" is valid Base64 but yields three bytes, less than the eight of a DES
    // block.
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool locked;
    } cases[] = {
        {"missing", std::nullopt, false},
        {"YES", kYesVector, true},
        {"lower-case yes", kLowerYesVector, false},
        {"not Base64", "%%%not-base64%%%", false},
        {"no whole block", "AAAA", false},
        {"plain YES", "YES", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) defaults().setString("isOpenProtection", *c.stored);
        else defaults().removeObjectForKey("isOpenProtection");
        EXPECT_EQ(CUnlockScreenViewController::isPasswordLocked(), c.locked);
    }
    // The writing side produces the very same form; "NO" turns it off.
    ASSERT_TRUE(CUnlockScreenViewController::storeLockFlag("YES"));
    // ECB uses no random start value, so the same text and key give the same result and can be
    // compared with a fixed vector.
    EXPECT_EQ(defaults().stringForKey("isOpenProtection"), std::optional<std::string>(kYesVector));
    CUnlockScreenViewController::storeLockFlag("NO");
    EXPECT_FALSE(CUnlockScreenViewController::isPasswordLocked());
    // Under another key text the stored flag no longer reads as "YES".
    CUnlockScreenViewController::storeLockFlag("YES");
    DES_Crypt::setKeyText(std::string("AnotherKeyTextOfTwentySix!"));
    EXPECT_FALSE(CUnlockScreenViewController::isPasswordLocked());
}

TEST_F(CUnlockScreenViewControllerTest, PasscodeIsStoredSaltedAndComparedExactly) {
    ASSERT_TRUE(CUnlockScreenViewController::setPassword(std::string("s3cret pass")));
    const auto first = defaults().stringForKey("systemPassword");
    ASSERT_TRUE(first);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The number between the dollar signs is the iteration count.
    EXPECT_EQ(first->rfind("pbkdf2-sha256$120000$", 0), 0u) << *first;
    EXPECT_EQ(first->find("s3cret"), std::string::npos);
    // Storing a passcode also turns the lock flag on; no separate call is needed.
    EXPECT_TRUE(CUnlockScreenViewController::isPasswordLocked());

    // A second store of the same passcode differs by its salt; both unlock.
    auto second = CUnlockScreenViewController::hashedPassword("s3cret pass");
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    // Each value is put into the defaults in turn, because the check reads the stored hash
    // together with its own salt.
    for (const auto& stored : {*first, *second}) {
        defaults().setString("systemPassword", stored);
        EXPECT_TRUE(CUnlockScreenViewController::canUnlockWithPassword("s3cret pass"));
        // A trailing space, a changed capital, a shortened passcode and an empty one: the input is
        // neither trimmed nor case-folded.
        for (const char* wrong : {"s3cret pass ", "S3cret pass", "s3cret", ""}) {
            EXPECT_FALSE(CUnlockScreenViewController::canUnlockWithPassword(wrong)) << wrong;
        }
    }
    // Damaged stored values never match.
    for (const char* damaged : {"pbkdf2-sha256$0$AAAA$AAAA", "pbkdf2-sha256$x$AAAA$AAAA", "pbkdf2-sha256$1000$$",
                                "pbkdf2-sha256$99999999999$AAAAAAAAAAAAAAAAAAAAAA==$AAAA", "garbage"}) {
        // The values cover a zero count, a count that is no number, empty fields, a count too
        // large for 32 bits and text without the scheme prefix. Each must be refused without an
        // exception or an endless derivation.
        defaults().setString("systemPassword", damaged);
        EXPECT_FALSE(CUnlockScreenViewController::canUnlockWithPassword("s3cret pass")) << damaged;
    }
    // Switching the lock off removes the passcode.
    CUnlockScreenViewController::setPassword(std::nullopt);
    EXPECT_FALSE(defaults().stringForKey("systemPassword"));
    EXPECT_FALSE(CUnlockScreenViewController::isPasswordLocked());
    // With no passcode stored, an empty entry must not pass as equal to nothing.
    EXPECT_FALSE(CUnlockScreenViewController::canUnlockWithPassword(""));
}

TEST_F(CUnlockScreenViewControllerTest, OlderPasscodeIsReplacedByItsHashAtStartUp) {
    defaults().setString("isOpenProtection", kYesVector);
    defaults().setString("systemPassword", kOldPassVector);
    // Writes the older value to disk before launch, so that the search of the files below has
    // something that must disappear.
    defaults().synchronize();
    launch();
    const auto stored = defaults().stringForKey("systemPassword");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(defaults().stringForKey("isOpenProtection"), std::optional<std::string>(kYesVector));
    EXPECT_TRUE(CUnlockScreenViewController::canUnlockWithPassword("old-pass"));
    EXPECT_FALSE(CUnlockScreenViewController::canUnlockWithPassword("old-pass "));
    // Nothing of the older value is left in the defaults file.
    std::string files;
    // A failed listing becomes an empty list, which the check for non-empty content below then
    // reports.
    for (const auto& name : FileManager::contentsOfDirectory(Container::preferencesPath()).value_or(
             std::vector<std::string>{})) {
        std::ifstream in(Container::preferencesPath() + "/" + name, std::ios::binary);
        files.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without this check the searches below would also pass if no file had been read.
    EXPECT_FALSE(files.empty());
    EXPECT_EQ(files.find("jCqQI2gxAkAdobx"), std::string::npos);
    EXPECT_EQ(files.find("old-pass"), std::string::npos);
}

TEST_F(CUnlockScreenViewControllerTest, UndecipherableOlderPasscodeStaysAndNeverMatches) {
    defaults().setString("systemPassword", "AAAA");
    CUnlockScreenViewController::migrateStoredPassword();
    EXPECT_EQ(defaults().stringForKey("systemPassword"), std::optional<std::string>("AAAA"));
    // A failed decipherment must not be taken for an empty passcode, nor may the stored text
    // itself serve as one.
    EXPECT_FALSE(CUnlockScreenViewController::canUnlockWithPassword(""));
    EXPECT_FALSE(CUnlockScreenViewController::canUnlockWithPassword("AAAA"));
}

TEST_F(CUnlockScreenViewControllerTest, LaunchLockedTouchIdCancelledThenPasscodeRunsFirstStartOnce) {
    countWork();
    CUnlockScreenViewController::setPassword(std::string("1234"));
    Device::currentDevice().setBiometryType(BiometryType::TouchID);
    // Has to be set before launch(), since showing the lock starts the biometric request.
    LAContext::setEvaluationAnswer(LAContext::kErrorUserCancel);
    launch();
    auto screen = lockScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isShowing());
    EXPECT_EQ(screen->optType(), 1);
    EXPECT_TRUE(lockViewOnTop());
    // First-start work is held back while the lock is up.
    EXPECT_EQ(firstStarts, 0);
    waitForTouchId();
    EXPECT_EQ(LAContext::lastReason(), "Use TouchID to unlock");
    // After a cancelled request the passcode field takes the focus, so the user can type at once.
    EXPECT_TRUE(screen->passwordTextField()->isFirstResponder());
    EXPECT_TRUE(screen->isShowing());

    // A second show adds no second view.
    const auto count = UIWindow::keyWindow()->subviews().size();
    screen->showUnlockScreen();
    EXPECT_EQ(UIWindow::keyWindow()->subviews().size(), count);

    typeAndUnlock("1234");
    EXPECT_FALSE(screen->isShowing());
    // The test's own pointer keeps the screen available for this check after the application
    // delegate has dropped it.
    EXPECT_FALSE(screen->viewIfLoaded()->superview());
    EXPECT_FALSE(lockScreen());
    EXPECT_EQ(firstStarts, 1);
    // Closing a screen that is already closed must not run the first-start work again.
    screen->closeUnlockScreen();
    EXPECT_EQ(firstStarts, 1);
}

TEST_F(CUnlockScreenViewControllerTest, TouchIdSuccessUnlocksAndWithoutSensorNothingIsAsked) {
    countWork();
    CUnlockScreenViewController::setPassword(std::string("1234"));
    Device::currentDevice().setBiometryType(BiometryType::TouchID);
    launch();
    // No answer was set for this test, so it relies on the biometric request succeeding by
    // default.
    waitForTouchId();
    EXPECT_FALSE(lockScreen());
    EXPECT_EQ(firstStarts, 1);
    EXPECT_EQ(LAContext::evaluationCount(), 1);

    // No sensor, or nothing enrolled: only the passcode is offered.
    auto screen = CUnlockScreenViewController::initViewControllerWithOpt(1);
    // The two checks vary one condition each: first a sensor with nothing enrolled, then an
    // enrolment without a sensor.
    LAContext::setEnrolled(false);
    EXPECT_FALSE(screen->canAuthenticateByTouchId());
    Device::currentDevice().setBiometryType(BiometryType::None);
    LAContext::setEnrolled(true);
    EXPECT_FALSE(screen->canAuthenticateByTouchId());
}

TEST_F(CUnlockScreenViewControllerTest, KeyboardRetriesOnTheDrivenClockWhileShowing) {
    CUnlockScreenViewController::setPassword(std::string("1234"));
    launch();
    auto screen = lockScreen();
    ASSERT_TRUE(screen);
    auto field = screen->passwordTextField();
    EXPECT_TRUE(field->isFirstResponder());
    field->resignFirstResponder();
    // A disabled field cannot take the focus, so the attempts made now fail and leave a retry due.
    field->setEnabled(false);
    screen->showKeyBoard();
    RunLoop::main().advanceBy(0.31);
    EXPECT_FALSE(field->isFirstResponder());
    field->setEnabled(true);
    // The times fit attempts 0.3 seconds apart. The one before 0.31 meets a disabled field; at
    // 0.51 the next is not yet due although the field is enabled again; at 0.62 it has run and
    // succeeded.
    RunLoop::main().advanceBy(0.2);
    EXPECT_FALSE(field->isFirstResponder());
    RunLoop::main().advanceBy(0.11);
    EXPECT_TRUE(field->isFirstResponder());

    // Not showing: nothing at all.
    auto hidden = CUnlockScreenViewController::initViewControllerWithOpt(2);
    hidden->showKeyBoard();
    RunLoop::main().advanceBy(1.0);
    // A screen that is not showing must not load its view merely because the keyboard was asked
    // for.
    EXPECT_FALSE(hidden->isViewLoaded());
}

TEST_F(CUnlockScreenViewControllerTest, PresentationMadeWhileLockedStaysUnderTheLock) {
    CUnlockScreenViewController::setPassword(std::string("1234"));
    launch();
    ASSERT_TRUE(lockViewOnTop());
    auto root = UIWindow::keyWindow()->rootViewController();
    auto signIn = std::make_shared<UIViewController>();
    ASSERT_TRUE(root->presentViewController(signIn, false, {}));
    finishAnimations();
    // Confirms that the presentation really reached the window; otherwise the check on the lock's
    // position would prove nothing.
    EXPECT_TRUE(signIn->viewIfLoaded()->window());
    EXPECT_TRUE(lockViewOnTop());
    auto later = std::make_shared<UIView>();
    // A new subview would normally end up last, so the window has to keep the lock view above it.
    UIWindow::keyWindow()->addSubview(later);
    EXPECT_TRUE(lockViewOnTop());
    typeAndUnlock("1234");
    UIWindow::keyWindow()->addSubview(std::make_shared<UIView>());
    // Once unlocked, no lock view may remain to hold later views down.
    EXPECT_FALSE(UIWindow::keyWindow()->topmostLockView());
}

TEST_F(CUnlockScreenViewControllerTest, WrongPasscodeWhileAnEarlierAlertWaits) {
    CUnlockScreenViewController::setPassword(std::string("1234"));
    launch();
    // Start-up work may still show an alert over the lock at launch.
    auto earlier = std::make_shared<UIAlertView>("Earlier", "earlier", std::weak_ptr<UIAlertViewDelegate>(), "OK");
    ASSERT_TRUE(alerts()->registration(earlier));
    // The wrong entry begins with the right passcode, so a comparison by prefix would let it
    // through.
    typeAndUnlock("12345");
    EXPECT_TRUE(alerts()->isLockManager());
    EXPECT_TRUE(lockScreen());
    EXPECT_EQ(lockScreen()->passwordTextField()->text(), "12345");
    auto other = std::make_shared<UIAlertView>("Other", "other", std::weak_ptr<UIAlertViewDelegate>(), "OK");
    // While the lock manager is on, new alerts are refused outright rather than queued, so "other"
    // does not turn up later.
    EXPECT_FALSE(alerts()->registration(other));
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"earlier"});
    // The wrong-passcode message has been waiting behind the earlier alert; it appears once that
    // one is dismissed and its animation has finished.
    earlier->pressButtonAtIndex(0);
    finishAnimations();
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"The passcode is not right."});
    // The right one lifts the refusal for good.
    typeAndUnlock("1234");
    EXPECT_FALSE(alerts()->isLockManager());
    EXPECT_FALSE(lockScreen());
}

TEST_F(CUnlockScreenViewControllerTest, BackgroundAndForegroundBringTheLockBackOnce) {
    countWork();
    launch();
    // No passcode is set at launch, so the first-start work runs at once and the later lock comes
    // up in mode 2.
    EXPECT_EQ(firstStarts, 1);
    CUnlockScreenViewController::setPassword(std::string("1234"));
    auto waiting = std::make_shared<UIAlertView>("Waiting", "waiting", std::weak_ptr<UIAlertViewDelegate>(), "OK");
    alerts()->registration(waiting);
    // A print sheet open when the application leaves is closed behind the lock.
    auto print = UIPrintInteractionController::present();

    application().enterBackground();
    EXPECT_FALSE(print->isPresented());
    EXPECT_EQ(UIPrintInteractionController::sharedPrintController(), nullptr);
    auto screen = lockScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isShowing());
    EXPECT_EQ(screen->optType(), 2);
    EXPECT_TRUE(lockViewOnTop());
    // Going to the background also takes down the alert that was showing, so nothing lies over the
    // lock.
    EXPECT_TRUE(shownMessages().empty());
    EXPECT_TRUE(alerts()->isLockManager());
    const auto views = UIWindow::keyWindow()->subviews().size();
    // A second time: nothing more.
    alerts()->unlockRegistration();
    // The refusal was lifted by hand just before; if it came back, the second trip would have
    // repeated the locking work.
    application().enterBackground();
    EXPECT_FALSE(alerts()->isLockManager());
    EXPECT_EQ(UIWindow::keyWindow()->subviews().size(), views);
    EXPECT_EQ(lockScreen(), screen);

    application().enterForeground();
    // Returning to the foreground is not enough: its work waits for the unlock.
    EXPECT_EQ(foregrounds, 0);
    typeAndUnlock("1234");
    EXPECT_EQ(foregrounds, 1);
    EXPECT_EQ(firstStarts, 1);
    EXPECT_FALSE(lockScreen());
}

// A trip to the background before the first unlock keeps the launch lock in
// its first-start mode: the unlock runs the first-start work, once; the
// next trip locks for the foreground work.
TEST_F(CUnlockScreenViewControllerTest, LaunchLockStillUpAfterABackgroundKeepsTheFirstStartWork) {
    countWork();
    CUnlockScreenViewController::setPassword(std::string("1234"));
    launch();
    auto screen = lockScreen();
    ASSERT_TRUE(screen);
    application().enterBackground();
    application().enterForeground();
    // The same screen object is kept, so the background trip neither replaces it nor turns its
    // mode to 2.
    EXPECT_EQ(lockScreen(), screen);
    EXPECT_EQ(screen->optType(), 1);
    typeAndUnlock("1234");
    // The unlock runs the work of the screen's mode alone; the foreground return that happened
    // meanwhile is not made up for.
    EXPECT_EQ(foregrounds, 0);
    EXPECT_EQ(firstStarts, 1);

    application().enterBackground();
    application().enterForeground();
    ASSERT_TRUE(lockScreen());
    // The launch lock is gone by now, so this trip creates a new screen in mode 2, and its unlock
    // leaves the first-start count alone.
    EXPECT_EQ(lockScreen()->optType(), 2);
    typeAndUnlock("1234");
    EXPECT_EQ(foregrounds, 1);
    EXPECT_EQ(firstStarts, 1);
}

}  // namespace
