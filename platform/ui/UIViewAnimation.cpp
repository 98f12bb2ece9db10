#include "platform/ui/UIViewAnimation.h"

#include <algorithm>
#include <memory>

#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"

namespace platform {

// The animations in flight of the current owner (main thread).
struct UIViewAnimation::InFlight {
    int count = 0;
};

namespace {
int& counter() { return InstanceOwner::shared<UIViewAnimation::InFlight>()->count; }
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

std::shared_ptr<void> UIViewAnimation::hold() {
    // Released into the count it was taken from, whichever owner is current then.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<UIViewAnimation::InFlight> inFlight) : inFlight_(std::move(inFlight)) {
            ++inFlight_->count;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (inFlight_->count > 0) --inFlight_->count;
        }

    private:
        std::shared_ptr<UIViewAnimation::InFlight> inFlight_;
    };
    return std::make_shared<Hold>(InstanceOwner::shared<UIViewAnimation::InFlight>());
}

int UIViewAnimation::inFlight() { return counter(); }

}  // namespace platform
