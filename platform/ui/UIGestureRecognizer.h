#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/imaging/Geometry.h"

namespace platform {

class UIView;
class UIGestureRecognizer;

// The gesture recognizer's delegate; every answer defaults to yes.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UIView& /*touched view*/) { return true; }
};

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Base of the gesture recognizers: attached to one view, enabled or not, with
// a delegate and target-action pairs run when it recognises its gesture.
class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    UIGestureRecognizer() = default;
    virtual ~UIGestureRecognizer() = default;

    void addAction(std::function<void(UIGestureRecognizer&)> action, const void* target = nullptr);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UIGestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        addAction([weak, action](UIGestureRecognizer& g) {
            if (auto t = weak.lock()) ((*t).*action)(g);
        }, target.get());
    }
    void removeTarget(const void* target);

    UIView* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    UIGestureRecognizerState state() const { return state_; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

    // A finger's touch on `touched` (this recognizer's view or a view inside
    // it) that completes the gesture: answers whether it was recognised and
    // its actions ran.
    virtual bool recognizeTouchOn(UIView& touched);

    // Where the last touch it took lies, in a view's coordinates (null: the
    // window's). The driver sets it, in window coordinates, before the touch.
    Point locationInView(const UIView* view) const;
    void setLocationInWindow(Point location) { location_ = location; }

    // This recognizer waits for the other one to fail: a gesture the other
    // one takes is not this one's.
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) { requiredToFail_ = other; }
    std::shared_ptr<UIGestureRecognizer> requiredToFail() const { return requiredToFail_.lock(); }

protected:
    friend class UIView;
    void attachToView(UIView* view) { view_ = view; }
    void setState(UIGestureRecognizerState state) { state_ = state; }
    // Runs the target-action pairs once, in the state set before.
    void sendActions();

private:
    struct Action {
        std::function<void(UIGestureRecognizer&)> run;
        const void* target = nullptr;
    };
    UIView* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    std::vector<Action> actions_;
    Point location_;
    std::weak_ptr<UIGestureRecognizer> requiredToFail_;
};

}  // namespace platform
