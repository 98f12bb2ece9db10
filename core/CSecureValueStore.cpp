#include "core/CSecureValueStore.h"

#include "platform/services/Keychain.h"

namespace {

// Items of this store have no service; other keychain users (sign-in tokens)
// name one, so a key here never matches their items.
platform::KeychainQuery queryForKey(const std::string& key) {
    platform::KeychainQuery query;
    query.service = std::string();
    query.account = key;
    return query;
}

}  // namespace

std::optional<std::string> CSecureValueStore::getSecureValueForKey(const std::string& key) {
    platform::KeychainItem item;
    if (platform::Keychain::copyMatching(queryForKey(key), &item) != platform::errSecSuccess) return std::nullopt;
    return std::string(item.generic.begin(), item.generic.end());
}

bool CSecureValueStore::storeSecureValueForKey(const std::string& value, const std::string& key) {
    std::vector<uint8_t> bytes(value.begin(), value.end());
    platform::KeychainItem existing;
    int32_t found = platform::Keychain::copyMatching(queryForKey(key), &existing);
    if (found == platform::errSecSuccess) {
        // The item exists (even with an empty value): change it in place.
        platform::KeychainUpdate changes;
        changes.generic = std::move(bytes);
        return platform::Keychain::update(queryForKey(key), changes) == platform::errSecSuccess;
    }
    if (found != platform::errSecItemNotFound) return false;
    platform::KeychainItem item;
    item.account = key;
    item.generic = std::move(bytes);
    return platform::Keychain::add(item) == platform::errSecSuccess;
}

bool CSecureValueStore::deleteSecureKey(const std::string& key) {
    return platform::Keychain::remove(queryForKey(key)) == platform::errSecSuccess;
}
