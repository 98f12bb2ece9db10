#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Status codes of the keychain operations (the platform's values).
constexpr int32_t errSecSuccess = 0;
constexpr int32_t errSecIO = -36;
constexpr int32_t errSecParam = -50;
constexpr int32_t errSecDuplicateItem = -25299;
constexpr int32_t errSecItemNotFound = -25300;

// One generic-password item. An item is identified by its service and account
// (an empty service stands for "no service"). `generic` is the generic
// attribute, `data` the value data.
struct KeychainItem {
    std::string service;
    std::string account;
    std::vector<uint8_t> generic;
    std::vector<uint8_t> data;
};

// What an operation looks for: an absent field matches any value.
struct KeychainQuery {
    std::optional<std::string> service;
    std::optional<std::string> account;
};

// The fields an update changes; absent fields stay as they are.
struct KeychainUpdate {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::vector<uint8_t>> generic;
    std::optional<std::vector<uint8_t>> data;
};

// Generic-password items kept in Library/Keychains/keychain.db of the current
// container: folder mode 0700, file mode 0600, replaced atomically on every
// change. Thread-safe. Values are never logged. A damaged file reads as an
// empty keychain; it is kept aside as keychain.db.damaged for inspection.
class Keychain {
public:
    // errSecDuplicateItem when an item with the same service and account exists.
    static int32_t add(const KeychainItem& item);
    // Changes every matching item; errSecItemNotFound when none matches,
    // errSecDuplicateItem when the change would make two items alike.
    static int32_t update(const KeychainQuery& query, const KeychainUpdate& changes);
    // The first matching item (in the order they were added).
    static int32_t copyMatching(const KeychainQuery& query, KeychainItem* result);
    static int32_t copyAllMatching(const KeychainQuery& query, std::vector<KeychainItem>* results);
    // Deletes every matching item; errSecItemNotFound when none matches.
    static int32_t remove(const KeychainQuery& query);

    // The store's folder and file in the current container.
    static std::string keychainFolder();
    static std::string keychainFile();

    // The lock of the current container's keychain file, held by the
    // current owner.
    struct FileLock;
};

}  // namespace platform
