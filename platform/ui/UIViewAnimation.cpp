#include "platform/ui/UIViewAnimation.h"

#include <algorithm>
#include <memory>

#include "platform/services/RunLoop.h"

namespace platform {

namespace {
int& counter() {
    static int count = 0;
    return count;
}
}  // namespace

void UIViewAnimation::animate(double duration, double delay, const std::function<void()>& animations,
                              std::function<void(bool)> completion) {
    if (animations) animations();
    runAfter(std::max(0.0, delay) + std::max(0.0, duration), [completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

void UIViewAnimation::runAfter(double seconds, std::function<void()> action) {
    ++counter();
    // Each completion has a target of its own, so that nothing cancels it by
    // accident.
    auto token = std::make_shared<int>(0);
    RunLoop::main().performAfterDelay(token, seconds, [action = std::move(action)] {
        if (counter() > 0) --counter();
        if (action) action();
    });
}

int UIViewAnimation::inFlight() { return counter(); }

void UIViewAnimation::reset() { counter() = 0; }

}  // namespace platform
