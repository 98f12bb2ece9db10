#pragma once
#include <functional>
#include <memory>
#include <memory>

namespace platform {

// The animation clock of the view layer. An animation applies its end state at
// once and runs its completion after its delay plus duration on the main run
// loop (with a driven clock, when a test advances it that far). Transitions of
// controllers (push, pop, present, dismiss) are animations of this kind with
// no duration: they finish on the loop's next turn.
class UIViewAnimation {
public:
    static void animate(double duration, double delay, const std::function<void()>& animations,
                        std::function<void(bool)> completion);
    // The same, for an animation of the target's (a view's) that can be
    // ended before its time: endAnimations(target) runs the completions of
    // the target's animations at once, with false, as removing a layer's
    // animations does, so that they hold nothing up any more.
    static void animate(double duration, double delay, const std::function<void()>& animations,
                        std::function<void(bool)> completion, const std::shared_ptr<void>& target);
    static void endAnimations(const void* target);
    // Runs the action once the given seconds have passed on the main run loop;
    // counted as an animation in flight until then.
    static void runAfter(double seconds, std::function<void()> action);
    // Counts as an animation in flight until the returned hold is released,
    // for a change of the screen made of several steps that waits on other
    // work between them (an opening that waits for its picture before it
    // moves), so that no one is shown it half done.
    static std::shared_ptr<void> hold();
    // Animations whose completion has not run yet, and holds not released.
    static int inFlight();
    // The count, held by the current owner.
    struct InFlight;
};

}  // namespace platform
