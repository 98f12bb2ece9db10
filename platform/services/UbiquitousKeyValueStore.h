#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/PlistValue.h"

namespace platform {

// The iCloud key-value store of the application: values by key, kept in
// memory; synchronize counts the requests to exchange with the cloud. A
// change from another device is posted as kDidChangeExternallyNotification
// (main thread). Thread-safe.
class UbiquitousKeyValueStore {
public:
    static constexpr const char* kDidChangeExternallyNotification =
        "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";

    // The store of the current owner.
    static UbiquitousKeyValueStore& defaultStore();

    std::optional<PlistValue> objectForKey(const std::string& key) const;
    void setObject(const std::string& key, std::optional<PlistValue> value);
    bool synchronize();
    int64_t synchronizeCount() const;

    // What the platform does when another device changed these keys: stores
    // them and posts the notification.
    void receiveExternalChange(const std::map<std::string, PlistValue>& values);

private:
    mutable std::mutex mutex_;
    std::map<std::string, PlistValue> values_;
    int64_t synchronizeCount_ = 0;
};

}  // namespace platform
