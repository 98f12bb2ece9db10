/*
 * Drives the keychain store through its static calls and checks the status codes, the items that
 * come back and the file left on disk. Items go in through add and update, a KeychainQuery picks
 * them out, and copyMatching fills an item the caller owns. Some tests go round the store and
 * write its file directly, then ask the store to read it. Tests that count items or expect
 * errSecItemNotFound at the start need a store with nothing left from an earlier test.
 */
#include "platform/services/Keychain.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>
#include <thread>

using namespace platform;

namespace {

// Goes by the string's length, so zero bytes inside it are kept.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The value lands in the member read back as generic; data stays empty.
KeychainItem item(const std::string& service, const std::string& account, const std::string& value) {
    return KeychainItem{service, account, bytes(value), {}};
}

// An absent service matches items of every service, while an empty string names the empty service:
// after the adds below, byAccount("k") finds two items and KeychainQuery{"", "k"} finds one.
KeychainQuery byAccount(const std::string& account) { return KeychainQuery{std::nullopt, account}; }

class KeychainTest : public quilltest::TestContainer {};

TEST_F(KeychainTest, StatusCodesOfAddUpdateCopyAndRemove) {
    KeychainItem found;
    EXPECT_EQ(Keychain::copyMatching(byAccount("k"), &found), errSecItemNotFound);
    EXPECT_EQ(Keychain::update(byAccount("k"), KeychainUpdate{{}, {}, bytes("v"), {}}), errSecItemNotFound);
    EXPECT_EQ(Keychain::remove(byAccount("k")), errSecItemNotFound);

    EXPECT_EQ(Keychain::add(item("", "k", "one")), errSecSuccess);
    // Service and account together are the identity. A different value does not make a new item,
    // and the first value must stay, as the copy below checks.
    EXPECT_EQ(Keychain::add(item("", "k", "two")), errSecDuplicateItem);
    EXPECT_EQ(Keychain::add(item("svc", "k", "other service")), errSecSuccess);
    EXPECT_EQ(Keychain::add(item("", "", "")), errSecParam);

    ASSERT_EQ(Keychain::copyMatching(KeychainQuery{"", "k"}, &found), errSecSuccess);
    EXPECT_EQ(found.generic, bytes("one"));

    EXPECT_EQ(Keychain::update(KeychainQuery{"", "k"}, KeychainUpdate{{}, {}, bytes("three"), bytes("data")}),
              errSecSuccess);
    ASSERT_EQ(Keychain::copyMatching(KeychainQuery{"", "k"}, &found), errSecSuccess);
    EXPECT_EQ(found.generic, bytes("three"));
    EXPECT_EQ(found.data, bytes("data"));
    // Moving one item onto the identity of another is refused and changes nothing.
    EXPECT_EQ(Keychain::update(KeychainQuery{"svc", "k"}, KeychainUpdate{std::string(""), {}, {}, {}}),
              errSecDuplicateItem);

    std::vector<KeychainItem> all;
    ASSERT_EQ(Keychain::copyAllMatching(byAccount("k"), &all), errSecSuccess);
    EXPECT_EQ(all.size(), 2u);

    // With the empty service's item gone, the item under "svc" is the one match left for the
    // account.
    EXPECT_EQ(Keychain::remove(KeychainQuery{"", "k"}), errSecSuccess);
    EXPECT_EQ(Keychain::remove(KeychainQuery{"", "k"}), errSecItemNotFound);
    ASSERT_EQ(Keychain::copyMatching(byAccount("k"), &found), errSecSuccess);
    EXPECT_EQ(found.service, "svc");
}

TEST_F(KeychainTest, StoreIsOwnerOnlyAndOutsideDocuments) {
    ASSERT_EQ(Keychain::add(item("", "secret", "pa55word")), errSecSuccess);
    struct stat folder {}, file {};
    ASSERT_EQ(::stat(Keychain::keychainFolder().c_str(), &folder), 0);
    ASSERT_EQ(::stat(Keychain::keychainFile().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    // rfind with position 0 can match only at the start, so this asks whether the folder path
    // begins with the library path.
    EXPECT_EQ(Keychain::keychainFolder().rfind(Container::libraryPath(), 0), 0u);
    EXPECT_EQ(Keychain::keychainFile().find("/Documents/"), std::string::npos);

    // Each change replaces the file: the modes hold after an update as well.
    ASSERT_EQ(Keychain::update(byAccount("secret"), KeychainUpdate{{}, {}, bytes("new"), {}}), errSecSuccess);
    ASSERT_EQ(::stat(Keychain::keychainFile().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    // Exactly one entry: replacing the file must leave no temporary file beside it.
    EXPECT_EQ(*FileManager::contentsOfDirectory(Keychain::keychainFolder()),
              std::vector<std::string>{"keychain.db"});
}

TEST_F(KeychainTest, ValuesSurviveAndFollowTheContainer) {
    // The length 9 is given because the text starts with a zero byte; without it the string would
    // be built empty.
    ASSERT_EQ(Keychain::add(KeychainItem{"svc", "acct", bytes("g"), bytes(std::string("\0\xff binary", 9))}),
              errSecSuccess);
    KeychainItem found;
    ASSERT_EQ(Keychain::copyMatching(KeychainQuery{"svc", "acct"}, &found), errSecSuccess);
    EXPECT_EQ(found.data, bytes(std::string("\0\xff binary", 9)));

    std::string other = quilltest::makeTempFolder("quill-other-container");
    std::string first = Container::root();
    ASSERT_TRUE(Container::setRoot(other));
    // The same query must miss now, so the store has to follow the container's root instead of
    // answering from items read earlier.
    EXPECT_EQ(Keychain::copyMatching(KeychainQuery{"svc", "acct"}, &found), errSecItemNotFound);
    ASSERT_TRUE(Container::setRoot(first));
    EXPECT_EQ(Keychain::copyMatching(KeychainQuery{"svc", "acct"}, &found), errSecSuccess);
    quilltest::removeTree(other);
}

TEST_F(KeychainTest, DamagedStoreReadsAsEmptyAndIsKeptAside) {
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    };
    // A count of 0xFFFFFFFF items with no bytes after it.
    std::vector<uint8_t> huge = {'Q', 'K', 'C', '1', 0xFF, 0xFF, 0xFF, 0xFF};
    // One item whose first field claims 0x7FFFFFFF bytes, while only 12 bytes follow.
    std::vector<uint8_t> longField = {'Q', 'K', 'C', '1', 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"empty file", {}},
        {"not a keychain", bytes("<plist>hello</plist>")},
        {"huge item count", huge},
        {"field longer than the file", longField},
    };
    ASSERT_TRUE(FileManager::createDirectory(Keychain::keychainFolder()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FileManager::writeAtomically(Keychain::keychainFile(), c.content, 0600));
        KeychainItem found;
        EXPECT_EQ(Keychain::copyMatching(KeychainQuery{}, &found), errSecItemNotFound);
        // The "?" fallback keeps a missing copy from passing for the empty file case, whose
        // content is also empty.
        EXPECT_EQ(FileManager::readFile(Keychain::keychainFile() + ".damaged").value_or(bytes("?")), c.content);
        EXPECT_EQ(Keychain::add(item("", "fresh", "v")), errSecSuccess);
        EXPECT_EQ(Keychain::copyMatching(byAccount("fresh"), &found), errSecSuccess);
    }

    // A store far larger than any real one is set aside unread (a sparse file: no bytes are written).
    {
        ASSERT_TRUE(FileManager::writeAtomically(Keychain::keychainFile(), bytes("QKC1"), 0600));
        // 64 << 20 is 67108864 bytes; truncate lengthens the four-byte file to that size.
        ASSERT_EQ(::truncate(Keychain::keychainFile().c_str(), 64 << 20), 0);
        KeychainItem found;
        EXPECT_EQ(Keychain::copyMatching(KeychainQuery{}, &found), errSecItemNotFound);
        EXPECT_EQ(FileManager::attributesOfItem(Keychain::keychainFile() + ".damaged")->size, uint64_t{64} << 20);
        EXPECT_EQ(Keychain::add(item("", "fresh", "v")), errSecSuccess);
    }

    // A store cut short anywhere never yields a partial keychain.
    auto good = FileManager::readFile(Keychain::keychainFile());
    ASSERT_TRUE(good);
    // Runs from one byte to one short of the whole file; the empty file is covered by the cases
    // above.
    for (size_t cut = 1; cut < good->size(); ++cut) {
        std::vector<uint8_t> truncated(good->begin(), good->begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_TRUE(FileManager::writeAtomically(Keychain::keychainFile(), truncated, 0600));
        EXPECT_EQ(Keychain::copyMatching(KeychainQuery{}, nullptr), errSecItemNotFound) << "cut at " << cut;
    }
}

TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                // Each thread has its own accounts, "a0-0" to "a7-9", 80 in all. A missing item,
                // or one without its "!", would mean that one writer's change was overwritten by
                // another's.
                std::string account = "a" + std::to_string(t) + "-" + std::to_string(i);
                Keychain::add(item("", account, account));
                Keychain::update(byAccount(account), KeychainUpdate{{}, {}, bytes(account + "!"), {}});
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<KeychainItem> all;
    ASSERT_EQ(Keychain::copyAllMatching(KeychainQuery{}, &all), errSecSuccess);
    ASSERT_EQ(all.size(), 80u);
    for (const auto& it : all) EXPECT_EQ(it.generic, bytes(it.account + "!"));
}

}  // namespace
