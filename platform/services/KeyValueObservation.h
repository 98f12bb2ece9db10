#pragma once
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// What keeps an observation alive; opaque to its holder, whatever the
// property's type.
using ObservationToken = std::shared_ptr<void>;

// Observers of one property of an object. Each observation is delivered its
// first value at once when it starts (the platform's "initial" option), then
// every new value. An observation lasts as long as the token that started it:
// dropping the token ends it, so an observer that is gone is never called.
// Main thread, like the objects that use it.
template <class T>
class KeyValueObservers {
public:
    using Handler = std::function<void(const T& value)>;
    using Token = ObservationToken;

    // Starts an observation, delivers the current value to it and answers
    // its token.
    Token observe(Handler handler, const T& current) {
        auto entry = std::make_shared<Handler>(std::move(handler));
        entries_.push_back(entry);
        (*entry)(current);
        return entry;
    }
    // Delivers a new value to the live observations, in the order they
    // started; one started or ended during the delivery is handled as it
    // then stands.
    void changed(const T& value) {
        auto copy = entries_;
        for (auto& weak : copy)
            if (auto entry = weak.lock()) (*entry)(value);
        std::erase_if(entries_, [](const std::weak_ptr<Handler>& w) { return w.expired(); });
    }
    size_t liveCount() const {
        size_t n = 0;
        for (auto& weak : entries_) n += weak.expired() ? 0 : 1;
        return n;
    }

private:
    std::vector<std::weak_ptr<Handler>> entries_;
};

}  // namespace platform
