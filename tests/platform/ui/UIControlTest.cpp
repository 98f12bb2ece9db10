/*
 * Drives buttons, switches, segmented controls and text fields through their public calls and
 * compares what targets, delegates and notification observers hear. The recorders append strings
 * to a vector, so a single comparison checks which calls came and in what order. Focus and the
 * keyboard are state shared between text fields: giving one field the focus takes it from another,
 * and the keyboard notifications follow from that. A field has to sit in a window before it can
 * take the focus, so the focus tests build a window first.
 */
#include "platform/ui/UIControl.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UISegmentedControl.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITextField.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Device.h"

using namespace platform;
using Strings = std::vector<std::string>;

namespace {
class Screen {
public:
    Strings events;
    void down(UIControl&) { events.push_back("down"); }
    void upInside(UIControl&) { events.push_back("up inside"); }
    void upOutside(UIControl&) { events.push_back("up outside"); }
    void changed(UIControl&) { events.push_back("changed"); }
};
}  // namespace

class UIControlTest : public quilltest::UITest {};

TEST_F(UIControlTest, TouchesSendTheirEventsToLiveTargets) {
    auto button = std::make_shared<UIButton>();
    auto screen = std::make_shared<Screen>();
    button->addTarget(screen, &Screen::down, UIControlEventTouchDown);
    button->addTarget(screen, &Screen::upInside, UIControlEventTouchUpInside);
    button->addTarget(screen, &Screen::upOutside, UIControlEventTouchUpOutside);
    // A tap counts as two events, down and then up inside. The separate touchDown and
    // touchUpOutside below add the other two, which makes the four strings compared at the end of
    // this step.
    EXPECT_TRUE(button->tap());
    EXPECT_TRUE(button->touchDown());
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->touchUpOutside());
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(screen->events, (Strings{"down", "up inside", "down", "up outside"}));

    button->setEnabled(false);
    EXPECT_FALSE(button->tap());
    button->setEnabled(true);
    // Only the touch-down registration goes; the same screen stays registered for up inside, so
    // the next tap logs that one string.
    button->removeTarget(screen.get(), UIControlEventTouchDown);
    screen->events.clear();
    button->tap();
    EXPECT_EQ(screen->events, (Strings{"up inside"}));

    // The screen still has registrations on the button here. That the weak pointer expires once
    // the test lets go shows that the button does not own its targets, so a caller must keep a
    // target alive for as long as it should hear events.
    std::weak_ptr<Screen> gone = screen;
    screen.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(button->tap()) << "a target that is gone is skipped";
}

TEST_F(UIControlTest, ButtonStatesFallBackToNormal) {
    auto button = std::make_shared<UIButton>();
    button->setTitleForState("Select all", UIControlStateNormal);
    button->setTitleForState("Unselect all", UIControlStateSelected);
    button->setImageForState(UIImage::imageNamed("upload"), UIControlStateNormal);
    button->setImageForState(UIImage::imageNamed("upload_d"), UIControlStateDisabled);
    // Each row sets all three flags, so nothing carries over from the row before. Title and image
    // are looked up separately: in the last row, disabled and selected, the title comes from the
    // selected state and the image from the disabled one. In the third row, selected and
    // highlighted, nothing is set for highlighted, so the title is the selected one and the image
    // falls back to normal.
    struct Case {
        bool enabled, selected, highlighted;
        const char* title;
        const char* image;
    } cases[] = {
        {true, false, false, "Select all", "upload"},
        {true, true, false, "Unselect all", "upload"},
        {true, true, true, "Unselect all", "upload"},
        {false, false, false, "Select all", "upload_d"},
        {false, true, false, "Unselect all", "upload_d"},
    };
    for (const auto& c : cases) {
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->currentImage()->name(), c.image);
    }
    // Passing nullopt takes the title of that state away. The last row left the button selected,
    // so the title now has to fall back to the normal one.
    button->setTitleForState(std::nullopt, UIControlStateSelected);
    EXPECT_EQ(button->currentTitle(), "Select all");
}

TEST_F(UIControlTest, SwitchFlipsAndReportsValueChanged) {
    auto sw = std::make_shared<UISwitch>();
    auto screen = std::make_shared<Screen>();
    sw->addTarget(screen, &Screen::changed, UIControlEventValueChanged);
    sw->tap();
    EXPECT_TRUE(sw->isOn());
    sw->setOn(false);  // by code: no event
    // The tap logged the one entry; turning the switch off through setOn added none, or there
    // would be two.
    EXPECT_EQ(screen->events, (Strings{"changed"}));
}

TEST_F(UIControlTest, SegmentTapSelectsAndReportsOnlyChanges) {
    auto seg = std::make_shared<UISegmentedControl>(Strings{"Name", "Date"});
    auto screen = std::make_shared<Screen>();
    seg->addTarget(screen, &Screen::changed, UIControlEventValueChanged);
    EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
    EXPECT_TRUE(seg->tapSegmentAtIndex(1));
    // Tapping the segment that is already selected is still accepted and returns true, but the
    // value does not change, so two taps leave one event.
    EXPECT_TRUE(seg->tapSegmentAtIndex(1));
    EXPECT_EQ(screen->events.size(), 1u);
    // Inserting at 0 moves "Date" from index 1 to 2, and the selection moves with it. Removing
    // index 2 then takes away the selected segment itself, and the selection becomes none instead
    // of passing to a neighbour.
    seg->insertSegmentWithTitleAtIndex("Size", 0);
    EXPECT_EQ(seg->selectedSegmentIndex(), 2) << "the selection follows its segment";
    seg->removeSegmentAtIndex(2);
    EXPECT_EQ(seg->selectedSegmentIndex(), UISegmentedControlNoSegment);
    // Two segments are left, "Size" and "Name", so index 5 is out of range and the tap is refused.
    EXPECT_FALSE(seg->tapSegmentAtIndex(5));
}

namespace {
// Logs what a text field reports and lets a test veto the start or end of editing through the two
// flags. Entries for begin, end and return carry the field's placeholder, so one delegate can
// serve several fields and the log still tells them apart.
class FieldDelegate : public UITextFieldDelegate {
public:
    Strings events;
    bool allowBegin = true, allowEnd = true;
    std::string forbidden = "/";
    bool textFieldShouldBeginEditing(UITextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(UITextField& f) override { events.push_back("begin " + f.placeholder()); }
    bool textFieldShouldEndEditing(UITextField&) override { return allowEnd; }
    void textFieldDidEndEditing(UITextField& f) override { events.push_back("end " + f.placeholder()); }
    bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField&, size_t location, size_t,
                                                                 const std::string& s) override {
        // Logged before the answer is worked out, so a refused change shows up in the log as well.
        events.push_back("change at " + std::to_string(location));
        // The new text is accepted or refused as a whole: "c/d" contains the forbidden "/", so not
        // even its "c" goes in.
        return s.find(forbidden) == std::string::npos;
    }
    bool textFieldShouldReturn(UITextField& f) override {
        events.push_back("return " + f.placeholder());
        return true;
    }
};
}  // namespace

TEST_F(UIControlTest, OneFieldHasFocusAtATime) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<FieldDelegate>();
    auto host = std::make_shared<UITextField>(), user = std::make_shared<UITextField>();
    host->setPlaceholder("Host");
    user->setPlaceholder("User");
    for (auto& f : {host, user}) {
        f->setDelegate(delegate);
        window->addSubview(f);
    }
    EXPECT_TRUE(host->becomeFirstResponder());
    EXPECT_TRUE(user->becomeFirstResponder());
    EXPECT_FALSE(host->isFirstResponder());
    EXPECT_TRUE(user->isEditing());
    // The old field ends its editing before the new one begins, hence "end Host" ahead of "begin
    // User".
    EXPECT_EQ(delegate->events, (Strings{"begin Host", "end Host", "begin User"}));

    delegate->allowEnd = false;
    EXPECT_FALSE(host->becomeFirstResponder()) << "the focused field refuses to give up focus";
    EXPECT_TRUE(user->isFirstResponder());
    // Lifted again so that the veto does not reach into the steps below.
    delegate->allowEnd = true;

    delegate->events.clear();
    EXPECT_TRUE(user->insertText("ab"));
    EXPECT_FALSE(user->insertText("c/d"));
    // These two bytes are one character in UTF-8. It goes in at 2, since the refused "c/d" left
    // the text at "ab". Deleting backward reports location 2, the start of the removed character,
    // and takes both bytes, so "ab" remains.
    EXPECT_TRUE(user->insertText("\xC3\xA9"));
    EXPECT_TRUE(user->deleteBackward());
    EXPECT_TRUE(user->pressReturn());
    EXPECT_EQ(user->text(), "ab");
    EXPECT_EQ(delegate->events,
              (Strings{"change at 0", "change at 2", "change at 2", "change at 2", "return User"}));

    user->removeFromSuperview();
    EXPECT_EQ(UIView::currentFirstResponder(), nullptr) << "a field leaving its window loses focus";
}

TEST_F(UIControlTest, FocusIsRefusedOutsideAWindowOrByTheDelegate) {
    auto field = std::make_shared<UITextField>();
    EXPECT_FALSE(field->becomeFirstResponder());
    // Without the focus, text is refused too.
    EXPECT_FALSE(field->insertText("x"));
    auto window = std::make_shared<UIWindow>();
    window->addSubview(field);
    auto delegate = std::make_shared<FieldDelegate>();
    delegate->allowBegin = false;
    field->setDelegate(delegate);
    EXPECT_FALSE(field->becomeFirstResponder());
    // An empty weak pointer clears the delegate, so its veto plays no part in the last refusal,
    // which is about the disabled field.
    field->setDelegate(std::weak_ptr<UITextFieldDelegate>());
    field->setEnabled(false);
    EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(UIControlTest, KeyboardComesUpWithTheFirstFieldAndGoesWithTheLast) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto a = std::make_shared<UITextField>(), b = std::make_shared<UITextField>();
    window->addSubview(a);
    window->addSubview(b);
    Strings seen;
    std::optional<Rect> begin;
    // The value is of no interest: the object serves as the observer's identity, and its address
    // is what removeObserver gets at the end.
    auto observer = std::make_shared<int>(0);
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(observer, UITextField::kUIKeyboardDidShowNotification, [&](const Notification& n) {
        seen.push_back("show");
        auto it = n.userInfo.find(UITextField::kUIKeyboardFrameBeginUserInfoKey);
        // any_cast throws unless the stored value is exactly a Rect, so the sender and this cast
        // have to agree on the type. If the key is absent, begin stays empty and the ASSERT_TRUE
        // below reports it.
        if (it != n.userInfo.end()) begin = std::any_cast<Rect>(it->second);
    });
    center.addObserver(observer, UITextField::kUIKeyboardDidHideNotification,
                       [&](const Notification&) { seen.push_back("hide"); });

    ASSERT_TRUE(a->becomeFirstResponder());
    ASSERT_TRUE(b->becomeFirstResponder());  // focus moves: the keyboard stays
    EXPECT_TRUE(UITextField::isKeyboardShown());
    EXPECT_TRUE(b->resignFirstResponder());
    // Giving up a focus the field no longer has still returns true, but it must not post a second
    // hide.
    EXPECT_TRUE(b->resignFirstResponder());  // nothing more to let go
    EXPECT_FALSE(UITextField::isKeyboardShown());
    ASSERT_TRUE(a->becomeFirstResponder());
    a->removeFromSuperview();
    // First pair: a takes the focus, b takes it over without any notification, and b resigns.
    // Second pair: a takes the focus again and loses it by leaving the window.
    EXPECT_EQ(seen, (Strings{"show", "hide", "show", "hide"}));
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->height(), UITextField::keyboardHeight());
    EXPECT_EQ(begin->y(), Device::currentDevice().screenHeight()) << "it comes up from below the screen";
    // The callbacks refer to locals of this test, so they are unregistered before those go out of
    // scope.
    center.removeObserver(observer.get());
}

TEST_F(UIControlTest, ReturnKeyAndClearButtonFollowTheFieldOptions) {
    auto window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    auto field = std::make_shared<UITextField>();
    window->addSubview(field);
    field->setEnablesReturnKeyAutomatically(true);
    field->setClearButtonMode(UITextFieldViewMode::WhileEditing);
    field->setText("abc");
    EXPECT_FALSE(field->isClearButtonShown()) << "not while the field is not edited";
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isClearButtonShown());
    EXPECT_TRUE(field->pressReturn());
    EXPECT_TRUE(field->tapClearButton());
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isClearButtonShown()) << "nothing left to clear";
    EXPECT_FALSE(field->pressReturn()) << "the return key is off while the field is empty";
    // The text is still empty here; the option alone decides that the return key works again.
    field->setEnablesReturnKeyAutomatically(false);
    EXPECT_TRUE(field->pressReturn());
}
