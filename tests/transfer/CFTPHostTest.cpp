#include "transfer/CFTPHost.h"

#include "HostTestSupport.h"
#include "core/CSecureValueStore.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using hosttest::fileHoldsText;
using hosttest::hostConfHoldsText;
using hosttest::keychainHoldsText;
using hosttest::savedFilePath;

const std::string kGUID = "6E0B9F3C-2D41-4A8E-B7C5-90F1D2E3A4B5";
const std::string kPassword = "s3cr3t-Pa55word";

using CFTPHostTest = quilltest::TestContainer;

std::shared_ptr<CFTPHost> sampleHost() {
    auto h = std::make_shared<CFTPHost>();
    h->setHostName("office");
    h->setHostAddress("ftp://files.example.test");
    h->setHostPort(2121);
    h->setUserName("anna");
    h->setUserPassword(kPassword);
    h->setDefaultLocalPath("/docs/in");
    h->setDefaultRemotePath("/pub");
    h->setHostOption(0x5);
    return h;
}

TEST_F(CFTPHostTest, NewRecordIsEmptyFtpKind) {
    CFTPHost h;
    EXPECT_EQ(h.hostType(), CHostObject::kHostTypeFTP);
    EXPECT_FALSE(h.hostAddress());
    EXPECT_FALSE(h.userPassword());
    EXPECT_EQ(h.hostPort(), 0u);
    EXPECT_EQ(h.hostOption(), 0u);
}

TEST_F(CFTPHostTest, SaveReloadDeleteKeepsPasswordOnlyInKeychain) {
    auto host = sampleHost();
    ASSERT_TRUE(host->coverSaveToFile());
    std::string guid = *host->hostGUUID();

    EXPECT_FALSE(fileHoldsText(savedFilePath(guid), kPassword));
    EXPECT_TRUE(fileHoldsText(savedFilePath(guid), "files.example.test"));
    EXPECT_TRUE(keychainHoldsText(kPassword));

    auto back = std::dynamic_pointer_cast<CFTPHost>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualTo(*host));
    EXPECT_EQ(back->userPassword(), kPassword);
    EXPECT_EQ(back->hostPort(), 2121u);
    EXPECT_EQ(back->hostOption(), 0x5u);

    // Clearing the password removes its keychain entry.
    back->setUserPassword("");
    ASSERT_TRUE(back->coverSaveToFile());
    EXPECT_FALSE(keychainHoldsText(kPassword));
    back->setUserPassword(kPassword);
    ASSERT_TRUE(back->coverSaveToFile());

    EXPECT_TRUE(back->deleteSavedFile());
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(savedFilePath(guid)));
    EXPECT_FALSE(keychainHoldsText(kPassword));
    EXPECT_FALSE(CSecureValueStore::getSecureValueForKey(CHostObject::secureKeyForField(guid, "kUserPassword")));
}

// The record archived inside another archive (a task file) carries no
// password and finds it again by its GUID.
TEST_F(CFTPHostTest, EmbeddedCopyHasNoPasswordAndReadsItBack) {
    auto host = sampleHost();
    ASSERT_TRUE(host->storeSecureFields());
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(*host);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find(kPassword), std::string::npos);
    auto copy = std::dynamic_pointer_cast<CFTPHost>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHostObject::kArchiveClassName}));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->userPassword(), kPassword);
    EXPECT_FALSE(hostConfHoldsText(kPassword));
}

TEST_F(CFTPHostTest, OldFileWithPasswordIsReadAndMigrated) {
    ASSERT_TRUE(hosttest::writeRawRecordFile(kGUID, CFTPHost::kArchiveClassName, [](platform::KeyedArchiver& c) {
        c.encodeString("kHostName", std::string("old"));
        c.encodeInt64("kHostType", CHostObject::kHostTypeFTP);
        c.encodeString("kHostGUUID", kGUID);
        c.encodeString("kHostAddress", std::string("10.1.2.3"));
        c.encodeInt64("kHostPort", 21);
        c.encodeString("kUserName", std::string("bob"));
        c.encodeString("kUserPassword", kPassword);
    }));
    ASSERT_TRUE(fileHoldsText(savedFilePath(kGUID), kPassword));

    auto old = std::dynamic_pointer_cast<CFTPHost>(CHostObject::hostObjectWithSavedFile(kGUID));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->userPassword(), kPassword);
    EXPECT_EQ(old->hostAddress(), "10.1.2.3");
    EXPECT_FALSE(old->defaultRemotePath());
    EXPECT_EQ(old->hostOption(), 0u);

    ASSERT_TRUE(old->coverSaveToFile());
    EXPECT_FALSE(fileHoldsText(savedFilePath(kGUID), kPassword));
    EXPECT_TRUE(keychainHoldsText(kPassword));
    auto again = std::dynamic_pointer_cast<CFTPHost>(CHostObject::hostObjectWithSavedFile(kGUID));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userPassword(), kPassword);
}

// A crafted file with a GUID that leaves the folder: not accepted as a saved
// record, and a copy that does get read (inside another archive) can neither
// save nor delete outside .hostConf nor pick up keychain entries.
TEST_F(CFTPHostTest, CraftedGuidChangesNothingOutsideHostConf) {
    std::string victim = platform::TextUtils::pathByAppendingComponent(documents(), "x");
    ASSERT_TRUE(platform::FileManager::writeAtomically(victim, std::string_view("keep")));
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("other", CHostObject::secureKeyForField("../x", "kUserPassword")));
    auto writeCrafted = [](platform::KeyedArchiver& c) {
        c.encodeString("kHostGUUID", std::string("../x"));
        c.encodeString("kHostAddress", std::string("evil.test"));
    };
    ASSERT_TRUE(hosttest::writeRawRecordFile(kGUID, CFTPHost::kArchiveClassName, writeCrafted));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile(kGUID));

    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(
        hosttest::RawRecord(CFTPHost::kArchiveClassName, writeCrafted));
    ASSERT_TRUE(bytes);
    auto crafted = std::dynamic_pointer_cast<CFTPHost>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHostObject::kArchiveClassName}));
    ASSERT_TRUE(crafted);
    EXPECT_FALSE(crafted->userPassword());
    crafted->setUserPassword("new");
    EXPECT_FALSE(crafted->coverSaveToFile());
    EXPECT_FALSE(crafted->deleteSavedFile());

    EXPECT_EQ(platform::FileManager::readTextFile(victim), "keep");
    EXPECT_EQ(platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath()),
              std::vector<std::string>{kGUID});
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey(CHostObject::secureKeyForField("../x", "kUserPassword")), "other");
}

TEST_F(CFTPHostTest, Equality) {
    struct Case {
        const char* name;
        std::function<void(CFTPHost&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"same fields", [](CFTPHost&) {}, true},
        {"option differs", [](CFTPHost& h) { h.addCURLOpt(0x100); }, false},
        {"port differs", [](CFTPHost& h) { h.setHostPort(21); }, false},
        {"address differs", [](CFTPHost& h) { h.setHostAddress("other.test"); }, false},
        {"user differs", [](CFTPHost& h) { h.setUserName("bob"); }, false},
        {"password differs", [](CFTPHost& h) { h.setUserPassword("x"); }, false},
        {"password absent", [](CFTPHost& h) { h.setUserPassword(std::nullopt); }, false},
        {"local folder differs", [](CFTPHost& h) { h.setDefaultLocalPath("/other"); }, false},
        {"remote folder differs", [](CFTPHost& h) { h.setDefaultRemotePath("/"); }, false},
        {"flag differs", [](CFTPHost& h) { h.addHostFlag(CHostObject::kHostFlagChosenLast); }, false},
        {"name differs", [](CFTPHost& h) { h.setHostName("home"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = sampleHost();
        auto b = sampleHost();
        c.change(*b);
        EXPECT_EQ(a->isEqualTo(*b), c.equal);
        EXPECT_EQ(b->isEqualTo(*a), c.equal);
    }
    CHostObject base;
    base.setHostType(CHostObject::kHostTypeFTP);
    CFTPHost bare;
    EXPECT_FALSE(bare.isEqualTo(base));
}

TEST_F(CFTPHostTest, OptionBits) {
    CFTPHost h;
    h.addCURLOpt(0x3);
    EXPECT_TRUE(h.checkCURLOpt(0x2));
    h.removeCURLOpt(0x1);
    EXPECT_FALSE(h.checkCURLOpt(0x1));
    EXPECT_EQ(h.hostOption(), 0x2u);
}

// A worker thread changes and saves the record while another reads and
// archives it; every read must see one of the two whole states.
TEST_F(CFTPHostTest, ConcurrentChangeAndSaveNeverShowsAHalfWrittenRecord) {
    auto host = sampleHost();
    host->setHostGUUID(kGUID);
    host->setHostAddress("a.test");
    host->setUserName("a-user");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            auto lock = host->lockFields();
            bool odd = i % 2;
            host->setHostAddress(odd ? "a.test" : "b.test");
            host->setUserName(odd ? "a-user" : "b-user");
            host->coverSaveToFile();
        }
        done = true;
    });
    int mismatches = 0;
    while (!done) {
        auto lock = host->lockFields();
        auto address = host->hostAddress();
        auto user = host->userName();
        if (address->substr(0, 1) != user->substr(0, 1)) ++mismatches;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    auto back = std::dynamic_pointer_cast<CFTPHost>(CHostObject::hostObjectWithSavedFile(kGUID));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->hostAddress(), "a.test");
    EXPECT_EQ(back->userName(), "a-user");
}

}  // namespace
