#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/UIView.h"

namespace platform {

// Control events.
inline constexpr uint64_t UIControlEventTouchDown = 1 << 0;
inline constexpr uint64_t UIControlEventTouchDownRepeat = 1 << 1;
inline constexpr uint64_t UIControlEventTouchDragInside = 1 << 2;
inline constexpr uint64_t UIControlEventTouchDragOutside = 1 << 3;
inline constexpr uint64_t UIControlEventTouchDragEnter = 1 << 4;
inline constexpr uint64_t UIControlEventTouchDragExit = 1 << 5;
inline constexpr uint64_t UIControlEventTouchUpInside = 1 << 6;
inline constexpr uint64_t UIControlEventTouchUpOutside = 1 << 7;
inline constexpr uint64_t UIControlEventTouchCancel = 1 << 8;
inline constexpr uint64_t UIControlEventValueChanged = 1 << 12;
inline constexpr uint64_t UIControlEventEditingDidBegin = 1 << 16;
inline constexpr uint64_t UIControlEventEditingChanged = 1 << 17;
inline constexpr uint64_t UIControlEventEditingDidEnd = 1 << 18;
inline constexpr uint64_t UIControlEventEditingDidEndOnExit = 1 << 19;
inline constexpr uint64_t UIControlEventAllTouchEvents = 0x0FFF;
inline constexpr uint64_t UIControlEventAllEditingEvents = 0xF0000;
inline constexpr uint64_t UIControlEventAllEvents = 0xFFFFFFFF;

// Control states (a control's state word combines them; normal is 0).
inline constexpr uint64_t UIControlStateNormal = 0;
inline constexpr uint64_t UIControlStateHighlighted = 1 << 0;
inline constexpr uint64_t UIControlStateDisabled = 1 << 1;
inline constexpr uint64_t UIControlStateSelected = 1 << 2;

// Base of the controls: enabled, selected and highlighted flags and
// target-action pairs per event. A target is held weakly: once it is gone its
// actions are skipped.
class UIControl : public UIView {
public:
    using UIView::UIView;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    uint64_t state() const;

    void addAction(std::function<void(UIControl&)> action, uint64_t events, const void* target = nullptr);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UIControl&), uint64_t events) {
        std::weak_ptr<T> weak = target;
        addAction([weak, action](UIControl& c) {
            if (auto t = weak.lock()) ((*t).*action)(c);
        }, events, target.get());
    }
    // Removes the target's actions for those events (every target's when the
    // target is null).
    void removeTarget(const void* target, uint64_t events);
    bool hasActionsForControlEvents(uint64_t events) const;
    void sendActionsForControlEvents(uint64_t events);

    // What a finger does. Each answers false, doing nothing, when the control
    // is disabled or takes no touches.
    virtual bool touchDown();
    virtual bool touchUpInside();
    virtual bool touchUpOutside();
    // touchDown then touchUpInside.
    bool tap();

protected:
    bool acceptsTouches() const { return enabled_ && isUserInteractionEnabled(); }

private:
    struct Action {
        std::function<void(UIControl&)> run;
        uint64_t events = 0;
        const void* target = nullptr;
    };
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    std::vector<Action> actions_;
};

}  // namespace platform
