#pragma once
#include <functional>
#include <memory>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

// Back buttons that screens put in their navigation bars.
class CCustomButtons {
public:
    // A 65 x 30 view: the "back_button" arrow, the localised "Back" caption in
    // white, and a plain button over both that runs the action on
    // touch-up-inside. The target is held weakly.
    template <class T>
    static std::shared_ptr<platform::UIView> customBackBtnViewWithTargetSelector(
        const std::shared_ptr<T>& target, void (T::*action)(platform::UIControl&)) {
        std::weak_ptr<T> weak = target;
        return customBackBtnViewWithAction(
            [weak, action](platform::UIControl& sender) {
                if (auto t = weak.lock()) ((*t).*action)(sender);
            },
            target.get());
    }
    static std::shared_ptr<platform::UIView> customBackBtnViewWithAction(
        std::function<void(platform::UIControl&)> action, const void* target = nullptr);

    // Makes the back button shown on the screen carry no title: the screen
    // below it in its stack gets an empty back item with its title moved
    // (-8, 0). Nothing for a root screen or one in no stack.
    static void setBackButtonOnCurrentViewController(const std::shared_ptr<platform::UIViewController>& screen);
};
