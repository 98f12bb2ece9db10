/*
 * Checks alerts and action sheets presented over a root controller: their description, their
 * button handlers, their text fields and what they refuse. Each test builds the alert, adds
 * actions or fields, and mostly presents it without animation and presses a button by title.
 * Pressing only starts the dismissal, so finishAnimations() has to run before anything a handler
 * sets is read. The root writes to a log shared with the fixture, which shows whether the alert
 * disturbed it.
 */
#include "platform/ui/UIAlertController.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"

using namespace platform;
using quilltest::RecordingController;
using Strings = std::vector<std::string>;

class UIAlertControllerTest : public quilltest::UITest {
protected:
    // Has to be declared before root, whose initializer passes this log on; members are
    // initialized in the order of declaration.
    std::shared_ptr<Strings> log = std::make_shared<Strings>();
    std::shared_ptr<RecordingController> root = std::make_shared<RecordingController>("Root", log);
    std::shared_ptr<UIWindow> window;
    // The base set-up comes first, and the root must be in a window before the tests present
    // anything over it.
    void SetUp() override {
        UITest::SetUp();
        window = showInWindow(root);
    }
};

TEST_F(UIAlertControllerTest, HandlerRunsAfterTheAlertIsDismissed) {
    auto alert = UIAlertController::alertControllerWithTitle("Delete?", "It cannot be undone.",
                                                             UIAlertControllerStyle::Alert);
    std::string ran;
    // Starts as true so that a handler that never runs fails the check below instead of passing
    // it.
    bool presentedAtHandler = true;
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyle::Cancel));
    alert->addAction(UIAlertAction::actionWithTitle("Delete", UIAlertActionStyle::Destructive, [&](UIAlertAction& a) {
        ran = a.title();
        presentedAtHandler = root->presentedViewController() != nullptr;
    }));
    ASSERT_TRUE(root->presentViewController(alert, false));
    // Drops what the root logged up to the presentation, so the final check covers the press and
    // the dismissal only.
    log->clear();
    EXPECT_EQ(ScreenDescriber::describeWindow(window).text(),
              "alert: Delete?\nmessage: It cannot be undone.\nalert button: Cancel (cancel)\n"
              "alert button: Delete (destructive)\n");
    // The press is accepted at once, yet the handler has not run when this returns; it runs during
    // finishAnimations().
    EXPECT_TRUE(alert->pressActionWithTitle("Delete"));
    EXPECT_EQ(ran, "") << "the handler waits for the dismissal";
    finishAnimations();
    EXPECT_EQ(ran, "Delete");
    EXPECT_FALSE(presentedAtHandler);
    EXPECT_TRUE(log->empty()) << "an alert over the screen does not make it disappear";
}

TEST_F(UIAlertControllerTest, ScreenBelowStaysDescribedButOutOfReach) {
    auto label = std::make_shared<UILabel>(Rect(0, 100, 200, 20));
    label->setText("Behind");
    root->view()->addSubview(label);
    auto sheet = UIAlertController::alertControllerWithTitle("Share", std::nullopt, UIAlertControllerStyle::ActionSheet);
    sheet->addAction(UIAlertAction::actionWithTitle("Mail", UIAlertActionStyle::Default));
    root->presentViewController(sheet, false);
    auto d = ScreenDescriber::describeWindow(window);
    EXPECT_EQ(d.text(), "label: Behind\nalert: Share\nalert button: Mail\n");
    // The label is element 0 and the sheet's title element 1, so input is allowed from index 1 on
    // and the label behind stays out of reach.
    EXPECT_EQ(d.interactiveFrom(), 1u);
}

TEST_F(UIAlertControllerTest, SecondCancelActionAndSheetTextFieldsAreRefused) {
    auto alert = UIAlertController::alertControllerWithTitle("A", std::nullopt, UIAlertControllerStyle::Alert);
    EXPECT_TRUE(alert->addAction(UIAlertAction::actionWithTitle("No", UIAlertActionStyle::Cancel)));
    // A refused action is not added, so the count stays at 1, and it leaves one warning. The
    // refused text field on the sheet leaves the second.
    EXPECT_FALSE(alert->addAction(UIAlertAction::actionWithTitle("Never", UIAlertActionStyle::Cancel)));
    EXPECT_EQ(alert->actions().size(), 1u);
    auto sheet = UIAlertController::alertControllerWithTitle("S", std::nullopt, UIAlertControllerStyle::ActionSheet);
    EXPECT_FALSE(sheet->addTextFieldWithConfigurationHandler());
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(UIAlertControllerTest, TextFieldsArePresetAndTheFirstTakesFocus) {
    auto alert = UIAlertController::alertControllerWithTitle("Rename", std::nullopt, UIAlertControllerStyle::Alert);
    // The field is set up here, when it is added, so its text is in place before the alert is
    // shown.
    alert->addTextFieldWithConfigurationHandler([](UITextField& f) {
        f.setText("old.txt");
        f.setPlaceholder("Name");
    });
    std::string typed;
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Default, [&](UIAlertAction&) {
        // Reads the field after the dismissal, so the alert must still own its fields then. The
        // capture by reference also needs the local alert to live until finishAnimations() is
        // done.
        typed = alert->textFields()[0]->text();
    }));
    root->presentViewController(alert, false);
    auto field = alert->textFields()[0];
    EXPECT_TRUE(field->isFirstResponder());
    // The insertion goes after the preset text, giving "old.txt2", not in place of it.
    field->insertText("2");
    alert->pressActionWithTitle("OK");
    finishAnimations();
    EXPECT_EQ(typed, "old.txt2");
    EXPECT_FALSE(field->isFirstResponder()) << "a field that leaves the window gives up focus";
}

// A press on a disabled action returns false and leaves the very same alert presented.
TEST_F(UIAlertControllerTest, DisabledActionCannotBePressed) {
    auto alert = UIAlertController::alertControllerWithTitle("A", std::nullopt, UIAlertControllerStyle::Alert);
    auto ok = UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Default);
    ok->setEnabled(false);
    alert->addAction(ok);
    root->presentViewController(alert, false);
    EXPECT_FALSE(alert->pressAction(ok));
    EXPECT_EQ(root->presentedViewController(), alert);
}
