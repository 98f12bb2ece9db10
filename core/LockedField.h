#pragma once
#include <mutex>
#include <utility>

// A field read and written whole under its own lock, for records that a
// worker thread and the main thread share (an atomic accessor pair).
template <class T>
class LockedField {
public:
    LockedField() = default;
    explicit LockedField(T value) : value_(std::move(value)) {}
    LockedField(const LockedField&) = delete;
    LockedField& operator=(const LockedField&) = delete;

    T get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
