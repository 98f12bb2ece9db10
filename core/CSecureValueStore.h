#pragma once
#include <optional>
#include <string>

// Short text values kept in the keychain, one generic-password item per key:
// the item's account is the key and its generic attribute the value's UTF-8
// bytes; the items carry no service. Holds the prompt counters and dates and
// the secrets of saved servers. Every operation may run on any thread.
class CSecureValueStore {
public:
    // The value stored under the key; absent when there is none or the
    // keychain refuses.
    static std::optional<std::string> getSecureValueForKey(const std::string& key);
    // Replaces the value of an existing item, or adds one. True when the
    // keychain reports success.
    static bool storeSecureValueForKey(const std::string& value, const std::string& key);
    // Deletes the key's item; false also when there was none.
    static bool deleteSecureKey(const std::string& key);
};
