#pragma once
#include "platform/services/InstanceOwner.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// The one form of the hooks through which a lower layer reaches the layers
// above it (the task centre driving progress rows, the free-space guard's
// alert, a service's sign-in page opener...). Each lower layer declares one
// struct of its hooks, derived from this template:
//
//   struct CoreHooks : platform::LayerHooks<CoreHooks> {
//       std::function<void(bool)> idleTimer;
//       ...
//   };
//
// The application's owner fills each struct once at start-up and installs it
// (CoreHooks::install(hooks)); the lower layer reads it through
// CoreHooks::installed(). The set lives in the current instance owner, so a
// test's fresh owner starts with every hook empty, and an empty hook does
// nothing. Installing and reading are thread-safe: a reader holds its own
// snapshot, so a replacement never pulls a hook out from under a running
// call. Reading never makes anything: with no owner current or nothing
// installed it answers the empty set.
template <class Hooks>
class LayerHooks {
public:
    // Installs the whole set into the current owner, replacing the one
    // installed before.
    static void install(Hooks hooks) {
        auto held = InstanceOwner::shared<Held>();
        // Ends holding the set replaced, after the lock: what its hooks
        // captured may read the hooks as it ends.
        auto fresh = std::make_shared<const Hooks>(std::move(hooks));
        std::lock_guard lock(held->mutex);
        held->hooks.swap(fresh);
    }
    // The installed set (a snapshot), or the empty set.
    static std::shared_ptr<const Hooks> installed() {
        if (auto held = InstanceOwner::installed<Held>()) {
            std::lock_guard lock(held->mutex);
            if (held->hooks) return held->hooks;
        }
        // Never destroyed: a worker may still read its layer's hooks while
        // the process ends, after the destructors of statics ran.
        static const auto* const none = new std::shared_ptr<const Hooks>(std::make_shared<const Hooks>());
        return *none;
    }
    // The installed set changed by the editor and installed again (tests
    // that set one hook over a fixture's set).
    template <class Editor>
    static void change(Editor&& edit) {
        Hooks hooks = *installed();
        edit(hooks);
        install(std::move(hooks));
    }

private:
    struct Held {
        std::mutex mutex;
        std::shared_ptr<const Hooks> hooks;
    };
};

}  // namespace platform
