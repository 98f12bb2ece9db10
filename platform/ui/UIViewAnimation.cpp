/*
 * Applies an animation's end state at once and leaves only its completion to wait on the main run
 * loop. The count of the current owner rises when a wait or a hold starts and falls when it ends.
 * Animations given a target are also kept in a list, so that endAnimations can find and finish
 * them early; the timer and the early end both go through endAnimation, and the first to arrive
 * runs the completion.
 */
#include "platform/ui/UIViewAnimation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"

namespace platform {

namespace {
// An animation that can end before its time.
struct EndableAnimation {
    const void* target = nullptr;
    std::function<void(bool)> completion;
    bool ended = false;
};
}  // namespace

// The animations in flight of the current owner (main thread).
struct UIViewAnimation::InFlight {
    int count = 0;
    std::vector<std::shared_ptr<EndableAnimation>> endable;
};

namespace {
int& counter() { return InstanceOwner::shared<UIViewAnimation::InFlight>()->count; }

void endAnimation(const std::shared_ptr<EndableAnimation>& animation, bool finished) {
    // Nothing here cancels the timer of an animation ended early, so it can still arrive later;
    // the flag keeps it from counting down or completing a second time.
    if (animation->ended) return;
    animation->ended = true;
    auto& endable = InstanceOwner::shared<UIViewAnimation::InFlight>()->endable;
    endable.erase(std::remove(endable.begin(), endable.end(), animation), endable.end());
    if (counter() > 0) --counter();
    // Run last, with the list and the count already settled, because the completion may itself
    // start or end animations.
    auto completion = std::move(animation->completion);
    if (completion) completion(finished);
}
}  // namespace

void UIViewAnimation::animate(double duration, double delay, const std::function<void()>& animations,
                              std::function<void(bool)> completion) {
    if (animations) animations();
    // Negative times count as zero one by one: a delay of -1 with a duration of 0.3 waits 0.3
    // seconds.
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
        // Counted down before the action, which therefore does not see itself in flight. The count
        // is looked up afresh when the timer fires, so the test keeps it from going below zero.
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

void UIViewAnimation::animate(double duration, double delay, const std::function<void()>& animations,
                              std::function<void(bool)> completion, const std::shared_ptr<void>& target) {
    if (animations) animations();
    auto animation = std::make_shared<EndableAnimation>();
    animation->target = target.get();
    animation->completion = std::move(completion);
    InstanceOwner::shared<InFlight>()->endable.push_back(animation);
    ++counter();
    auto token = std::make_shared<int>(0);
    RunLoop::main().performAfterDelay(token, std::max(0.0, delay) + std::max(0.0, duration),
                                      [animation] { endAnimation(animation, true); });
}

void UIViewAnimation::endAnimations(const void* target) {
    // Collected first, since endAnimation erases from the list and a completion may add to it,
    // either of which would break a walk over the list itself.
    std::vector<std::shared_ptr<EndableAnimation>> ending;
    for (const auto& animation : InstanceOwner::shared<InFlight>()->endable)
        if (animation->target == target) ending.push_back(animation);
    for (const auto& animation : ending) endAnimation(animation, false);
}

int UIViewAnimation::inFlight() { return counter(); }

}  // namespace platform
