#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

namespace platform {

class ProgressHUD;

class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    // The indicator has finished hiding.
    virtual void hudWasHidden(ProgressHUD&) {}
};

// The full-screen progress indicator: a busy sign with a label over the
// whole of the view it is made for. Hiding with animation finishes after
// kAnimationDuration on the main run loop; then the delegate hears of it and,
// when asked, the indicator leaves its superview.
class ProgressHUD : public UIView {
public:
    static constexpr double kAnimationDuration = 0.3;

    // Sized to the view's bounds (not added to it).
    explicit ProgressHUD(const std::shared_ptr<UIView>& view);

    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string text) { labelText_ = std::move(text); }
    void setDelegate(std::weak_ptr<ProgressHUDDelegate> delegate) { delegate_ = std::move(delegate); }
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }

    void show(bool animated);
    // Hiding without animation also cuts short a hide under way.
    void hide(bool animated);
    bool isShowing() const { return state_ == State::Shown; }

    void describeSelf(ScreenDescription& description) const override;

private:
    void finishHiding(uint64_t generation);

    std::string labelText_;
    std::weak_ptr<ProgressHUDDelegate> delegate_;
    bool removeOnHide_ = false;
    enum class State { Hidden, Shown, Hiding };
    State state_ = State::Hidden;
    // A hide that finishes after a newer show or hide does nothing.
    uint64_t generation_ = 0;
};

}  // namespace platform
