/*
 * Checks a small key and value store kept in the keychain. Values go in and out through
 * `CSecureValueStore`, while the tests look at the keychain directly to see how many items exist,
 * which attributes they carry and whether items of other services survive.
 */
#include "core/CSecureValueStore.h"

#include "platform/services/Keychain.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using CSecureValueStoreTest = quilltest::TestContainer;

// The empty query sets no condition, so it counts items of any service, not just the store's own.
size_t itemCount() {
    std::vector<platform::KeychainItem> items;
    platform::Keychain::copyAllMatching({}, &items);
    return items.size();
}

TEST_F(CSecureValueStoreTest, StoreReplaceAndDelete) {
    EXPECT_FALSE(CSecureValueStore::getSecureValueForKey("reviewCount"));
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("1", "reviewCount"));
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey("reviewCount"), "1");
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("2", "reviewCount"));
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey("reviewCount"), "2");
    // Two stores under one key leave one item, so the second replaced the value instead of adding
    // beside it.
    EXPECT_EQ(itemCount(), 1u);

    EXPECT_TRUE(CSecureValueStore::deleteSecureKey("reviewCount"));
    EXPECT_FALSE(CSecureValueStore::getSecureValueForKey("reviewCount"));
    EXPECT_FALSE(CSecureValueStore::deleteSecureKey("reviewCount"));
}

// An item holding the empty text still exists: a later store must update it,
// not try to add a second item (which the keychain refuses).
TEST_F(CSecureValueStoreTest, EmptyValueIsKeptAndCanBeReplaced) {
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("", "flag"));
    // An absent value would not equal empty text, so this also proves that the item was found.
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey("flag"), "");
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("YES", "flag"));
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey("flag"), "YES");
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(CSecureValueStoreTest, ItemIsGenericAttributeUnderAccountWithoutService) {
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("p\xC3\xA4ss", "k"));
    platform::KeychainItem item;
    ASSERT_EQ(platform::Keychain::copyMatching({std::string(), std::string("k")}, &item), platform::errSecSuccess);
    EXPECT_EQ(item.service, "");
    // The value is held as its raw UTF-8 bytes, here five for four letters, without a terminator
    // or conversion.
    EXPECT_EQ(std::string(item.generic.begin(), item.generic.end()), "p\xC3\xA4ss");
}

// Another keychain user's item with the same account but a service of its
// own is neither read, changed nor deleted by the store.
TEST_F(CSecureValueStoreTest, ItemsOfOtherServicesAreLeftAlone) {
    platform::KeychainItem foreign{"signin", "token", {'x'}, {}};
    ASSERT_EQ(platform::Keychain::add(foreign), platform::errSecSuccess);
    EXPECT_FALSE(CSecureValueStore::getSecureValueForKey("token"));
    // The account "token" is already taken under "signin", yet storing succeeds, because service
    // and account together tell items apart.
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("mine", "token"));
    EXPECT_TRUE(CSecureValueStore::deleteSecureKey("token"));
    platform::KeychainItem left;
    // Asks by service and account, so only the foreign item can answer after the store has deleted
    // its own.
    ASSERT_EQ(platform::Keychain::copyMatching({std::string("signin"), std::string("token")}, &left),
              platform::errSecSuccess);
    EXPECT_EQ(left.generic, std::vector<uint8_t>{'x'});
}

}  // namespace
