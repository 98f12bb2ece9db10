#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UILabel.h"

namespace platform {

class UITextField;

// The text field's delegate; every question defaults to yes.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    // The range counts characters (code points) of the current text.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField&, size_t /*location*/,
                                                                         size_t /*length*/,
                                                                         const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField&) { return true; }
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

enum class UIKeyboardType : int64_t { Default = 0, ASCIICapable = 1, NumbersAndPunctuation = 2, URL = 3, NumberPad = 4, EmailAddress = 7 };
enum class UIReturnKeyType : int64_t { Default = 0, Go = 1, Next = 4, Search = 6, Done = 9 };
enum class UITextFieldViewMode : int64_t { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
enum class UITextAutocapitalizationType : int64_t { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class UITextAutocorrectionType : int64_t { Default = 0, No = 1, Yes = 2 };

// A one-line text field. It edits while it is the first responder; typing
// asks the delegate before each change. A secure field never shows its text
// in a screen description.
//
// The keyboard: when a field takes focus while no field has it, the keyboard
// comes up and kUIKeyboardDidShowNotification is posted (its user info holds
// the keyboard's begin frame, a Rect below the screen, under
// kUIKeyboardFrameBeginUserInfoKey); focus moving from one field to another
// keeps it up; when the last field lets go, kUIKeyboardDidHideNotification
// is posted. Both are posted on the main thread, before the focus call
// returns.
class UITextField : public UIControl {
public:
    using UIControl::UIControl;

    static constexpr const char* kUIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kUIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kUIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
    // Whether a text field has focus, so the keyboard is up.
    static bool isKeyboardShown();
    // The keyboard's height in points for the current device.
    static double keyboardHeight();

    const std::string& text() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder) { placeholder_ = placeholder; }
    Font font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    UIKeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(UIKeyboardType type) { keyboard_ = type; }
    UIReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKey_ = type; }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isEditing() const { return editing_; }
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode) { clearButtonMode_ = mode; }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { autocapitalization_ = type; }
    UITextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(UITextAutocorrectionType type) { autocorrection_ = type; }
    // When set, the return key does nothing while the field is empty.
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool v) { enablesReturnKeyAutomatically_ = v; }
    // The colour the placeholder is drawn in (a styled placeholder).
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color color) { placeholderColor_ = color; }
    // Whether the clear button shows now.
    bool isClearButtonShown() const;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Typing while editing: appends the text if the delegate agrees, then
    // sends editing-changed. False when not editing or refused.
    bool insertText(const std::string& text);
    // Removes the last character, likewise.
    bool deleteBackward();
    // The clear button: empties the text if the delegate agrees, then sends
    // editing-changed. False when not editing, already empty or refused.
    bool clear();
    // The clear button as a finger taps it: only while it shows.
    bool tapClearButton();
    // The return key: asks the delegate, then sends did-end-on-exit. False
    // when not editing, or when the key is disabled for an empty field.
    bool pressReturn();

    // A tap puts the field into editing.
    bool touchUpInside() override;
    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

    // Set while focus passes from one field to the next, held by the current
    // owner.
    struct FocusHandover;

private:
    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFontOfSize(17.0);
    Color textColor_ = Color::blackColor();
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    bool secure_ = false;
    UIKeyboardType keyboard_ = UIKeyboardType::Default;
    UIReturnKeyType returnKey_ = UIReturnKeyType::Default;
    std::weak_ptr<UITextFieldDelegate> delegate_;
    bool editing_ = false;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::Never;
    UITextAutocapitalizationType autocapitalization_ = UITextAutocapitalizationType::Sentences;
    UITextAutocorrectionType autocorrection_ = UITextAutocorrectionType::Default;
    bool enablesReturnKeyAutomatically_ = false;
    Color placeholderColor_ = Color::white(0.7);
};

}  // namespace platform
