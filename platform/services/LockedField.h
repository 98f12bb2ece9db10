#pragma once
#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

// A field that threads share, read and replaced under the mutex that guards
// it (the accessors of the transfer records and operations).
struct LockedField {
    // A copy of the field, taken under its lock.
    template <class T, class Mutex>
    static T read(Mutex& mutex, const T& field) {
        std::lock_guard lock(mutex);
        return field;
    }

    // Replaces the field under its lock.
    template <class T, class Mutex>
    static void replace(Mutex& mutex, T& field, std::type_identity_t<T> value) {
        std::lock_guard lock(mutex);
        field = std::move(value);
    }
};

}  // namespace platform
