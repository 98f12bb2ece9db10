#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UITextField.h"
#include "platform/ui/UIView.h"

namespace platform {

class UIWindow;

// Base of the older alert view and action sheet: a title, a message and a
// list of buttons, shown in the dialog layer above every window. Several may
// be shown at once; the last one shown is on top and is the one a finger
// reaches.
//
// Event order. A button press: clicked, will-dismiss, then the dialog leaves
// the screen, then did-dismiss; the dialog counts as visible until then, also
// inside its clicked handler. A dismissal by code sends no clicked: only
// will-dismiss and did-dismiss. Dismissal is immediate, animated or not.
class DialogView : public UIView {
public:
    DialogView();
    ~DialogView() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }

    int64_t addButtonWithTitle(const std::string& title);
    int64_t numberOfButtons() const { return static_cast<int64_t>(buttons_.size()); }
    std::string buttonTitleAtIndex(int64_t index) const;
    int64_t cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int64_t index) { cancelIndex_ = index; }
    // The first button that is not the cancel button; -1 when none.
    int64_t firstOtherButtonIndex() const;

    bool isVisible() const { return visible_; }
    void show();
    void dismissWithClickedButtonIndex(int64_t index, bool animated);
    // A finger on a button; false when the dialog is not on screen or has no
    // such button.
    bool pressButtonAtIndex(int64_t index);
    bool pressButtonWithTitle(const std::string& title);

    // The dialogs on screen, in the order shown (the last is on top).
    static std::vector<std::shared_ptr<DialogView>> shownDialogs();
    static std::shared_ptr<DialogView> topDialog();
    // The window of the dialog layer.
    static std::shared_ptr<UIWindow> dialogWindow();

    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

protected:
    virtual void sendWillPresent() {}
    virtual void sendDidPresent() {}
    virtual void sendClicked(int64_t) {}
    virtual void sendWillDismiss(int64_t) {}
    virtual void sendDidDismiss(int64_t) {}
    // Text fields shown in the dialog, in order.
    virtual std::vector<std::shared_ptr<UITextField>> dialogTextFields() const { return {}; }

public:
    // The dialogs on screen and their window, held by the current owner; the
    // dialogs still shown when it ends leave the screen without events.
    struct Layer;

private:
    void takeOffScreen();

    std::string title_;
    std::string message_;
    std::vector<std::string> buttons_;
    int64_t cancelIndex_ = -1;
    bool visible_ = false;
};

}  // namespace platform
