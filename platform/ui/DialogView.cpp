/*
 * Runs dialogs through showing, button presses and dismissal, with the list of shown dialogs and
 * their common window kept in one Layer per instance owner. A press sends its clicked event and
 * then takes the same dismissal path as a dismissal by code. The event hooks run subclass code
 * that may itself dismiss the dialog, so these paths hold a reference to it and test visible_
 * again.
 */
#include "platform/ui/DialogView.h"

#include <algorithm>

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIWindow.h"

namespace platform {

struct DialogView::Layer {
    ~Layer() {
        for (auto& d : shown) {
            // Someone else may still hold the dialog; with the flag left set, a later show() would
            // return without doing anything.
            d->visible_ = false;
            d->removeFromSuperview();
        }
    }
    std::vector<std::shared_ptr<DialogView>> shown;  // bottom first
    std::shared_ptr<UIWindow> window;
};

namespace {
std::vector<std::shared_ptr<DialogView>>& shown() { return InstanceOwner::shared<DialogView::Layer>()->shown; }
std::shared_ptr<UIWindow>& layerWindow() { return InstanceOwner::shared<DialogView::Layer>()->window; }
}  // namespace

DialogView::DialogView() { setBackgroundColor(Color::whiteColor()); }
DialogView::~DialogView() = default;

int64_t DialogView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

std::string DialogView::buttonTitleAtIndex(int64_t index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

// With the cancel button at 0 and three buttons this gives 1; with cancelIndex_ at -1 no button is
// skipped and it gives 0.
int64_t DialogView::firstOtherButtonIndex() const {
    for (int64_t i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_) return i;
    }
    return -1;
}

std::shared_ptr<UIWindow> DialogView::dialogWindow() {
    auto& w = layerWindow();
    // Made on first use from the screen size at that time, then reused by later dialogs of the
    // same owner.
    if (!w) {
        auto& d = Device::currentDevice();
        w = std::make_shared<UIWindow>(Rect(0, 0, d.screenWidth(), d.screenHeight()));
        w->setHidden(false);
    }
    return w;
}

std::vector<std::shared_ptr<DialogView>> DialogView::shownDialogs() { return shown(); }

std::shared_ptr<DialogView> DialogView::topDialog() { return shown().empty() ? nullptr : shown().back(); }

void DialogView::show() {
    // Keeps a dialog from entering the list twice.
    if (visible_) return;
    auto self = std::static_pointer_cast<DialogView>(shared_from_this());
    sendWillPresent();
    visible_ = true;
    shown().push_back(self);
    auto window = dialogWindow();
    Rect b = window->bounds();
    // On a 320 by 480 window this is x 32, y 144, width 256, height 192.
    setFrame(Rect(b.width() * 0.1, b.height() * 0.3, b.width() * 0.8, b.height() * 0.4));
    window->addSubview(self);
    auto fields = dialogTextFields();
    if (!fields.empty()) fields.front()->becomeFirstResponder();
    sendDidPresent();
}

void DialogView::takeOffScreen() {
    visible_ = false;
    auto& list = shown();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const std::shared_ptr<DialogView>& d) { return d.get() == this; }),
               list.end());
    removeFromSuperview();
}

void DialogView::dismissWithClickedButtonIndex(int64_t index, bool) {
    if (!visible_) return;
    // The list may hold the last reference, which takeOffScreen drops while sendDidDismiss still
    // needs the object.
    auto keep = shared_from_this();
    sendWillDismiss(index);
    if (!visible_) return;  // dismissed again from its own handler
    takeOffScreen();
    sendDidDismiss(index);
}

bool DialogView::pressButtonAtIndex(int64_t index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    auto keep = shared_from_this();
    sendClicked(index);
    // Returns at once if the clicked handler already dismissed the dialog; the press still counts
    // as done.
    dismissWithClickedButtonIndex(index, true);
    return true;
}

bool DialogView::pressButtonWithTitle(const std::string& title) {
    for (int64_t i = 0; i < numberOfButtons(); ++i) {
        // With duplicate titles the first one is pressed.
        if (buttons_[i] == title) return pressButtonAtIndex(i);
    }
    return false;
}

void DialogView::describeSelf(ScreenDescription& description) const {
    description.beginModal();
    if (!title_.empty()) {
        ScreenElement e;
        e.kind = ScreenElementKind::Alert;
        e.text = title_;
        description.add(std::move(e));
    }
    if (!message_.empty()) {
        ScreenElement e;
        e.kind = ScreenElementKind::Message;
        e.text = message_;
        description.add(std::move(e));
    }
    for (auto& field : dialogTextFields()) field->describeSelf(description);
    // The const is cast away because the button actions below press the dialog, which changes it.
    auto self = std::static_pointer_cast<DialogView>(std::const_pointer_cast<UIView>(shared_from_this()));
    std::weak_ptr<DialogView> weak = self;
    for (int64_t i = 0; i < numberOfButtons(); ++i) {
        ScreenElement e;
        e.kind = ScreenElementKind::AlertButton;
        e.text = buttons_[i];
        if (i == cancelIndex_) e.states.push_back("cancel");
        // Holds the dialog weakly, so a kept description does not prolong its life; activating it
        // after the dialog is gone or dismissed answers false.
        e.activate = [weak, i] {
            auto d = weak.lock();
            return d && d->pressButtonAtIndex(i);
        };
        description.add(std::move(e));
    }
}

}  // namespace platform
