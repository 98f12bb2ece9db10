#pragma once
#include "platform/ui/UITextView.h"

// A text view of an interface file that only shows its text: it never takes
// the input focus, so no keyboard or editing menu comes up over it.
class CTextView_1 : public platform::UITextView {
public:
    static constexpr const char* kInterfaceFile = "CTextView_1";

    CTextView_1() = default;
    explicit CTextView_1(const platform::Rect& frame) : platform::UITextView(frame) {}

    // Registers the builder of the interface file "CTextView_1" (once).
    static void registerInterfaceFile();

    bool canBecomeFirstResponder() const final { return false; }
};
