#pragma once
#include <functional>
#include <mutex>
#include <utility>

namespace platform {

// One replaceable function that a higher layer or a test installs (a back
// end's maker, a data source). Reading and replacing it are thread-safe; a
// caller runs its own copy, so a replacement never pulls the function out
// from under a running call.
template <class Signature>
class HookSlot {
public:
    using Function = std::function<Signature>;

    void set(Function function) {
        std::lock_guard<std::mutex> lock(mutex_);
        function_ = std::move(function);
    }
    // A copy of the installed function; empty when none is installed.
    Function get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

}  // namespace platform
