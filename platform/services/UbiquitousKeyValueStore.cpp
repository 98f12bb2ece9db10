/*
 * Keeps property-list values in a map under one mutex and counts synchronize calls, which move no
 * data themselves. Local writes change the map silently; an external change is merged and then
 * announced.
 */
#include "platform/services/UbiquitousKeyValueStore.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"

namespace platform {

UbiquitousKeyValueStore& UbiquitousKeyValueStore::defaultStore() { return *InstanceOwner::shared<UbiquitousKeyValueStore>(); }

std::optional<PlistValue> UbiquitousKeyValueStore::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void UbiquitousKeyValueStore::setObject(const std::string& key, std::optional<PlistValue> value) {
    std::lock_guard lock(mutex_);
    if (value) values_[key] = std::move(*value);
    else values_.erase(key);
}

bool UbiquitousKeyValueStore::synchronize() {
    std::lock_guard lock(mutex_);
    ++synchronizeCount_;
    return true;
}

int64_t UbiquitousKeyValueStore::synchronizeCount() const {
    std::lock_guard lock(mutex_);
    return synchronizeCount_;
}

void UbiquitousKeyValueStore::receiveExternalChange(const std::map<std::string, PlistValue>& values) {
    {
        std::lock_guard lock(mutex_);
        // Merged key by key: keys missing from the incoming map keep their values.
        for (const auto& [key, value] : values) values_[key] = value;
    }
    // Posted after the lock is released, so an observer reading the store during the post does not
    // block on the non-recursive mutex_.
    NotificationCenter::defaultCenter().postNotificationName(kDidChangeExternallyNotification);
}

}  // namespace platform
