#pragma once
#include <mutex>
#include <utility>

namespace platform {

// A setting held by the current owner (InstanceOwner): one value, read and
// changed from any thread. A class keeps each of its settings as a type of
// its own derived from it (`struct CFoo::Limit : OwnedSetting<size_t> {}`),
// so that the owner tells them apart and can declare them.
template <class T>
class OwnedSetting {
public:
    OwnedSetting() = default;
    explicit OwnedSetting(T initial) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // The value replaced ends after the lock: its end may read the setting.
    void set(T value) {
        std::lock_guard lock(mutex_);
        using std::swap;
        swap(value_, value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace platform
