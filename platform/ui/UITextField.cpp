/*
 * Runs focus, editing and the keyboard notifications of a text field. Whether the keyboard is up
 * is not stored but derived from the first responder being a text field. Gaining focus sets
 * editing_ and losing it clears it, and the editing methods refuse to work in between. An edit
 * asks the delegate first, then changes the text, then sends the editing-changed action.
 */
#include "platform/ui/UITextField.h"

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/imaging/Geometry.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextMetrics.h"

namespace platform {
// Set while focus passes from one field to the next, so that the field
// letting go does not take the keyboard down.
struct UITextField::FocusHandover {
    bool passing = false;
};

namespace {
bool focusPassing() {
    const auto handover = InstanceOwner::installed<UITextField::FocusHandover>();
    // No installed instance counts as no handover.
    return handover && handover->passing;
}
}  // namespace

bool UITextField::isKeyboardShown() {
    return dynamic_cast<UITextField*>(UIView::currentFirstResponder().get()) != nullptr;
}

double UITextField::keyboardHeight() {
    auto& device = Device::currentDevice();
    // Devices other than a pad get 216 in either orientation. A pad of 1024 by 768 gets 352, and
    // 264 when turned upright.
    if (device.userInterfaceIdiom() != DeviceIdiom::Pad) return 216.0;
    return device.screenWidth() > device.screenHeight() ? 352.0 : 264.0;
}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !windowPointer()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        if (!d->textFieldShouldBeginEditing(*this)) return false;
    }
    // Must be read before focus moves, because afterwards this field is itself the first responder
    // and the answer would be true regardless.
    const bool keyboardWasUp = isKeyboardShown();
    const auto handover = InstanceOwner::shared<FocusHandover>();
    // Covers just the base call, during which the previous field can be made to resign. The flag
    // is cleared before the result is tested, so a failed attempt does not leave it set.
    handover->passing = true;
    const bool took = UIControl::becomeFirstResponder();
    handover->passing = false;
    if (!took) return false;
    editing_ = true;
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    if (!keyboardWasUp) {
        auto& device = Device::currentDevice();
        // The frame starts at the screen's bottom edge, just out of sight.
        Rect begin(0, device.screenHeight(), device.screenWidth(), keyboardHeight());
        NotificationCenter::defaultCenter().postNotificationName(kUIKeyboardDidShowNotification, nullptr,
                                                                 {{kUIKeyboardFrameBeginUserInfoKey, begin}});
    }
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    // A field that left its window gives up focus whatever its delegate says.
    if (windowPointer()) {
        if (auto d = delegate()) {
            if (!d->textFieldShouldEndEditing(*this)) return false;
        }
    }
    UIControl::resignFirstResponder();
    // Cleared before the callbacks, so an edit attempted from them is refused.
    editing_ = false;
    // Sampled before the callbacks run, since one that focuses another field resets the shared
    // flag. The isKeyboardShown() test below covers that case: the keyboard is still in use, so no
    // hide notice goes out.
    const bool keyboardGoes = !focusPassing();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    if (keyboardGoes && !isKeyboardShown()) {
        NotificationCenter::defaultCenter().postNotificationName(kUIKeyboardDidHideNotification);
    }
    return true;
}

bool UITextField::isClearButtonShown() const {
    if (text_.empty()) return false;
    switch (clearButtonMode_) {
        case UITextFieldViewMode::Always: return true;
        case UITextFieldViewMode::WhileEditing: return editing_;
        case UITextFieldViewMode::UnlessEditing: return !editing_;
        case UITextFieldViewMode::Never: return false;
    }
    return false;
}

bool UITextField::tapClearButton() {
    if (!isClearButtonShown()) return false;
    return clear();
}

bool UITextField::insertText(const std::string& text) {
    if (!editing_) return false;
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        // Text goes in at the end, reported as replacing nothing there: for "abc" the range is
        // location 3, length 0, counted in characters rather than bytes.
        if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, TextMetrics::characterCount(text_), 0,
                                                                        text)) {
            return false;
        }
    }
    text_ += text;
    sendActionsForControlEvents(UIControlEventEditingChanged);
    return true;
}

bool UITextField::deleteBackward() {
    if (!editing_ || text_.empty()) return false;
    auto keep = shared_from_this();
    // Steps back over UTF-8 continuation bytes so that a whole code point is removed. In "aé",
    // bytes 61 C3 A9, cut moves from 2 to 1 and "a" remains.
    size_t cut = text_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
    if (auto d = delegate()) {
        if (!d->textFieldShouldChangeCharactersInRangeReplacementString(
                *this, TextMetrics::characterCount(text_) - 1, 1, "")) {
            return false;
        }
    }
    text_.erase(cut);
    sendActionsForControlEvents(UIControlEventEditingChanged);
    return true;
}

bool UITextField::clear() {
    if (!editing_ || text_.empty()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        if (!d->textFieldShouldClear(*this)) return false;
        // Clearing needs both permissions, the second for replacing the whole text with nothing;
        // either refusal leaves the text as it was.
        if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, 0, TextMetrics::characterCount(text_),
                                                                        "")) {
            return false;
        }
    }
    text_.clear();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    return true;
}

bool UITextField::pressReturn() {
    if (!editing_) return false;
    if (enablesReturnKeyAutomatically_ && text_.empty()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        // A refusal still counts as a handled key press; it only holds back the action below.
        if (!d->textFieldShouldReturn(*this)) return true;
    }
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    return true;
}

bool UITextField::touchUpInside() {
    if (!UIControl::touchUpInside()) return false;
    // The result is dropped on purpose of the return value: the touch counts as handled even when
    // focus is refused.
    becomeFirstResponder();
    return true;
}

void UITextField::describeSelf(ScreenDescription& description) const {
    ScreenElement e = screenElement(ScreenElementKind::Field);
    if (text_.empty()) {
        e.text = "[" + placeholder_ + "]";
    } else if (secure_) {
        // One asterisk per character, so the description shows the length but not the content.
        e.text = std::string(TextMetrics::characterCount(text_), '*');
    } else {
        e.text = text_;
    }
    if (isFirstResponder()) e.states.push_back("focused");
    if (!isEnabled()) e.states.push_back("disabled");
    description.add(std::move(e));
}

}  // namespace platform
