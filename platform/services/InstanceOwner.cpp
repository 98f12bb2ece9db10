#include "platform/services/InstanceOwner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<InstanceOwner*> currentOwner{nullptr};
}  // namespace

InstanceOwner::InstanceOwner() : previous_(currentOwner.exchange(this)) {}

InstanceOwner::~InstanceOwner() {
    // Newest first; an object ended here may still reach the older ones (and
    // one it makes on the way is ended in turn).
    for (;;) {
        std::unique_ptr<Holder> last;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty()) break;
            last = std::move(entries_.back().holder);
            entries_.pop_back();
        }
        last.reset();
    }
    InstanceOwner* self = this;
    if (!currentOwner.compare_exchange_strong(self, previous_)) {
        std::fprintf(stderr, "InstanceOwner: an owner ended while a newer one was current\n");
        std::abort();
    }
}

InstanceOwner* InstanceOwner::currentOrNull() { return currentOwner.load(); }

InstanceOwner& InstanceOwner::current(const std::type_info& wanted) {
    InstanceOwner* owner = currentOwner.load();
    if (!owner) {
        std::fprintf(stderr, "InstanceOwner: no owner is current to hold the shared %s\n", wanted.name());
        std::abort();
    }
    return *owner;
}

InstanceOwner::Holder* InstanceOwner::findLocked(const std::type_index& type) const {
    for (const auto& entry : entries_) {
        if (entry.type == type) return entry.holder.get();
    }
    return nullptr;
}

void InstanceOwner::adopt(const std::type_index& type, std::unique_ptr<Holder> holder) {
    std::unique_ptr<Holder> replaced;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
        if (found != entries_.end()) {
            replaced = std::move(found->holder);
            entries_.erase(found);
        }
        adoptLocked(type, std::move(holder));
    }
    replaced.reset();
}

void InstanceOwner::adoptLocked(const std::type_index& type, std::unique_ptr<Holder> holder) {
    entries_.push_back(Entry{type, std::move(holder)});
}

void InstanceOwner::endType(const std::type_index& type) {
    std::unique_ptr<Holder> ended;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
        if (found == entries_.end()) return;
        ended = std::move(found->holder);
        entries_.erase(found);
    }
    ended.reset();
}

}  // namespace platform
