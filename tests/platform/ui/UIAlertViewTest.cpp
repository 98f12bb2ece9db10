/*
 * Exercises alerts and action sheets that report to a delegate by button index. Recording
 * delegates turn each callback into a string, so a test can compare the whole sequence at once,
 * including whether the alert was still visible at that moment. Callbacks arrive during show(),
 * the press or the dismissal itself, so no test here waits for animations. Some tests clear the
 * events after show() to look at the dismissal alone.
 */
#include "platform/ui/UIAlertView.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIActionSheet.h"

using namespace platform;
using Strings = std::vector<std::string>;

namespace {
// Visibility is read inside the callback, which is what pins down the moment of hiding: still
// visible at willDismiss, hidden at didDismiss.
class RecordingAlertDelegate : public UIAlertViewDelegate {
public:
    Strings events;
    // Optional hook, run after the click is recorded and before the alert is dismissed, so a test
    // can act from within the handler.
    std::function<void(UIAlertView&, int64_t)> onClick;
    void alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) override {
        events.push_back("clicked " + std::to_string(index) + (alert.isVisible() ? " visible" : " hidden"));
        if (onClick) onClick(alert, index);
    }
    void alertViewCancel(UIAlertView&) override { events.push_back("cancel"); }
    void willPresentAlertView(UIAlertView&) override { events.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { events.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView& alert, int64_t index) override {
        events.push_back("willDismiss " + std::to_string(index) + (alert.isVisible() ? " visible" : " hidden"));
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, int64_t index) override {
        events.push_back("didDismiss " + std::to_string(index) + (alert.isVisible() ? " visible" : " hidden"));
    }
};
}  // namespace

class UIAlertViewTest : public quilltest::UITest {
protected:
    std::shared_ptr<RecordingAlertDelegate> delegate = std::make_shared<RecordingAlertDelegate>();
    std::shared_ptr<UIAlertView> alert(const std::string& title) {
        // Gives Cancel index 0, OK index 1 and Retry index 2; the indexes in the expected events
        // rest on this order.
        return std::make_shared<UIAlertView>(title, "msg", delegate, "Cancel", Strings{"OK", "Retry"});
    }
};

TEST_F(UIAlertViewTest, ButtonsAreNumberedWithTheCancelButtonFirst) {
    auto a = alert("A");
    EXPECT_EQ(a->numberOfButtons(), 3);
    EXPECT_EQ(a->cancelButtonIndex(), 0);
    EXPECT_EQ(a->firstOtherButtonIndex(), 1);
    EXPECT_EQ(a->buttonTitleAtIndex(2), "Retry");
    // Three buttons end at index 2, so index 3 is out of range and yields an empty title, not a
    // failure.
    EXPECT_EQ(a->buttonTitleAtIndex(3), "");
    auto noCancel = std::make_shared<UIAlertView>("B", "", delegate, std::nullopt, Strings{"OK"});
    // Without a cancel button its index is -1 and the other buttons move down to start at 0.
    EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel->firstOtherButtonIndex(), 0);
}

TEST_F(UIAlertViewTest, PressSendsClickedThenWillThenDidDismiss) {
    auto a = alert("A");
    a->setTag(7);
    a->show();
    EXPECT_TRUE(a->isVisible());
    // One press runs the whole sequence before it returns: the click, then both dismissal
    // callbacks with the same index.
    EXPECT_TRUE(a->pressButtonWithTitle("OK"));
    EXPECT_EQ(delegate->events, (Strings{"willPresent", "didPresent", "clicked 1 visible", "willDismiss 1 visible",
                                         "didDismiss 1 hidden"}));
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(a->tag(), 7);
    EXPECT_FALSE(a->pressButtonAtIndex(1)) << "a dismissed alert takes no more presses";
}

TEST_F(UIAlertViewTest, ProgrammaticDismissalSendsNoClicked) {
    auto a = alert("A");
    a->show();
    delegate->events.clear();
    // A dismissal from code sends the index it was given but no click, so a delegate that acts on
    // clicks does nothing here.
    a->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(delegate->events, (Strings{"willDismiss 0 visible", "didDismiss 0 hidden"}));
    a->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(delegate->events.size(), 2u) << "dismissing a hidden alert sends nothing";
}

TEST_F(UIAlertViewTest, AlertShownFromAHandlerComesOnTop) {
    auto first = alert("First");
    auto second = alert("Second");
    delegate->onClick = [&](UIAlertView& a, int64_t) {
        // Both alerts share this delegate, so the address is compared to open the second only from
        // the first one's click.
        if (&a == first.get()) second->show();
    };
    first->show();
    first->pressButtonAtIndex(1);
    // The second alert was shown while the first was still up; the first one's dismissal must take
    // away itself and not whatever is on top.
    EXPECT_EQ(DialogView::topDialog(), second);
    // No window is needed for this: with null, the description holds the top dialog alone.
    auto description = ScreenDescriber::describeWindow(nullptr);
    EXPECT_EQ(description.text(),
              "alert: Second\nmessage: msg\nalert button: Cancel (cancel)\nalert button: OK\nalert button: Retry\n");
    EXPECT_TRUE(description.hasModal());
}

TEST_F(UIAlertViewTest, SecureFieldTakesFocusAndNeverShowsItsText) {
    auto a = alert("Passphrase");
    // The style is set before show() and creates the fields, so index 0 exists at once and index 1
    // does not.
    a->setAlertViewStyle(UIAlertViewStyle::SecureTextInput);
    ASSERT_TRUE(a->textFieldAtIndex(0));
    EXPECT_FALSE(a->textFieldAtIndex(1));
    a->show();
    auto field = a->textFieldAtIndex(0);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->insertText("s3cret"));
    EXPECT_EQ(field->text(), "s3cret");
    std::string text = ScreenDescriber::describeWindow(nullptr).text();
    // One star for each character: the six of "s3cret" give six stars, while text() still returns
    // the real value.
    EXPECT_NE(text.find("field: ****** (focused)"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

TEST_F(UIAlertViewTest, LoginStyleHasTwoFieldsTheSecondSecure) {
    auto a = alert("Log in");
    a->setAlertViewStyle(UIAlertViewStyle::LoginAndPasswordInput);
    EXPECT_FALSE(a->textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_TRUE(a->textFieldAtIndex(1)->isSecureTextEntry());
    // Going back to the default style takes the fields away again.
    a->setAlertViewStyle(UIAlertViewStyle::Default);
    EXPECT_FALSE(a->textFieldAtIndex(0));
}

TEST_F(UIAlertViewTest, SystemCancelSendsCancelThenDismissesWithTheCancelIndex) {
    auto a = alert("A");
    a->show();
    delegate->events.clear();
    // The system's cancel sends its own callback in place of a click, then dismisses with index 0,
    // the cancel button's.
    a->cancelBySystem();
    EXPECT_EQ(delegate->events, (Strings{"cancel", "willDismiss 0 visible", "didDismiss 0 hidden"}));
}

TEST_F(UIAlertViewTest, GoneDelegateIsSkipped) {
    auto a = alert("A");
    // The fixture lets go of the delegate before the alert is shown; the press must still be
    // accepted and close the alert.
    delegate.reset();
    a->show();
    EXPECT_TRUE(a->pressButtonAtIndex(0));
    EXPECT_FALSE(a->isVisible());
}

namespace {
// Records the index only, which is enough to check the numbering and the order of the three
// callbacks.
class SheetDelegate : public UIActionSheetDelegate {
public:
    Strings events;
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int64_t i) override { events.push_back("clicked " + std::to_string(i)); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int64_t i) override {
        events.push_back("willDismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int64_t i) override {
        events.push_back("didDismiss " + std::to_string(i));
    }
};
}  // namespace

TEST_F(UIAlertViewTest, ActionSheetPutsDestructiveFirstAndCancelLast) {
    auto d = std::make_shared<SheetDelegate>();
    // The destructive button takes index 0, Copy and Move follow as 1 and 2, and Cancel comes last
    // as 3. Pressing Move therefore reports 2 throughout.
    auto sheet = std::make_shared<UIActionSheet>("Choose", d, "Cancel", "Delete", Strings{"Copy", "Move"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Copy");
    // A null view is accepted, and the sheet can be pressed as usual.
    sheet->showInView(nullptr);
    EXPECT_TRUE(sheet->pressButtonWithTitle("Move"));
    EXPECT_EQ(d->events, (Strings{"clicked 2", "willDismiss 2", "didDismiss 2"}));
}
