#pragma once
#include <string>

#include "platform/ui/UIView.h"

namespace platform {

// A scrolling text view. Ours only shows text: it never takes focus, so
// nothing is typed into it whatever its editable flag says. Its screen
// description is the first lines of its text.
class UITextView : public UIView {
public:
    UITextView() = default;
    explicit UITextView(const Rect& frame) : UIView(frame) {}

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

    bool canBecomeFirstResponder() const override { return false; }
    void describeSelf(ScreenDescription& description) const override;

private:
    std::string text_;
    bool editable_ = true;
};

}  // namespace platform
