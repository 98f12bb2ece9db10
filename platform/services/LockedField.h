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

    // Replaces the field under its lock. The value it held ends after the
    // lock is released: its end may take the lock again (an object whose
    // destructor reads the field it was held in).
    template <class T, class Mutex>
    static void replace(Mutex& mutex, T& field, std::type_identity_t<T> value) {
        std::lock_guard lock(mutex);
        using std::swap;
        swap(field, value);
    }
};

}  // namespace platform
