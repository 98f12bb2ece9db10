/*
 * Checks the SFTP host record: how it is saved and read back, compared, and turned into a key file
 * path and an IP address. The record has two secrets, the user password and the key's pass phrase;
 * saving must put both in the keychain and leave neither as text in the file, also for an older
 * file that still holds them. A sample record feeds the save and equality tests. Name look-ups go
 * through a shared hook that one test replaces and the fixture resets.
 */
#include "core/CoreHooks.h"
#include "transfer/CSFTPHost.h"

#include "HostTestSupport.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using hosttest::fileHoldsText;
using hosttest::keychainHoldsText;
using hosttest::savedFilePath;

const std::string kGUID = "3C9E1D7A-8B2F-4E6C-A5D0-1F2E3D4C5B6A";
// The two secrets differ, so a text search in the file or the keychain tells which of them was
// found.
const std::string kSFTPHostPassword = "ssh-Pa55word";
const std::string kPassphrase = "key-Pa55phrase";

class CSFTPHostTest : public quilltest::TestContainer {
protected:
    void TearDown() override {
        // The look-up test installs a lambda that refers to its own local variables. They are gone
        // once the test body ends, so the hook must be cleared before another test can call it.
        CoreHooks::change([&](CoreHooks& hooks) { hooks.resolveIPv4 = nullptr; });
        quilltest::TestContainer::TearDown();
    }
};

// Builds a new record on each call, so a change made to one does not show in the next. The
// equality cases depend on these values: they set key format 2 against the 1 here, and
// "id_ed25519" against "id_rsa".
std::shared_ptr<CSFTPHost> sftpSampleHost() {
    auto h = std::make_shared<CSFTPHost>();
    h->setHostName("shell");
    h->setHostAddress("ssh.example.test");
    h->setHostPort(2222);
    h->setUserName("dave");
    h->setUserPassword(kSFTPHostPassword);
    h->setLoginType(SFTPLoginType::PrivateKey);
    h->setKeyfileFormat(1);
    h->setKeyfileName("id_rsa");
    h->setKeyfilePassphrase(kPassphrase);
    h->setDefaultLocalPath("/docs");
    h->setDefaultRemotePath("/home/dave");
    return h;
}

TEST_F(CSFTPHostTest, SaveReloadDeleteKeepsBothSecretsOnlyInKeychain) {
    auto host = sftpSampleHost();
    EXPECT_EQ(host->hostType(), CHostObject::kHostTypeSFTP);
    ASSERT_TRUE(host->coverSaveToFile());
    // The sample sets no GUID, so the record must have one of its own by the time it is saved.
    std::string guid = *host->hostGUUID();
    for (const auto& secret : {kSFTPHostPassword, kPassphrase}) {
        EXPECT_FALSE(fileHoldsText(savedFilePath(guid), secret)) << secret;
        EXPECT_TRUE(keychainHoldsText(secret)) << secret;
    }
    // The loader answers the base type; a null result from the cast means that nothing was read or
    // that the record came back as another class.
    auto back = std::dynamic_pointer_cast<CSFTPHost>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualTo(*host));
    EXPECT_EQ(back->keyfilePassphrase(), kPassphrase);
    EXPECT_EQ(back->loginType(), SFTPLoginType::PrivateKey);
    EXPECT_EQ(back->keyfileName(), "id_rsa");

    // Deleting the file must take both keychain entries with it, or the secrets would outlive the
    // record.
    EXPECT_TRUE(back->deleteSavedFile());
    EXPECT_FALSE(keychainHoldsText(kSFTPHostPassword));
    EXPECT_FALSE(keychainHoldsText(kPassphrase));
}

TEST_F(CSFTPHostTest, OldFileWithBothSecretsIsReadAndMigrated) {
    // Writes the fields straight into an archive, past the record's own saving code, so both
    // secrets stand in the file as text. The key's format and name are left out on purpose.
    ASSERT_TRUE(hosttest::writeRawRecordFile(kGUID, CSFTPHost::kArchiveClassName, [](platform::KeyedArchiver& c) {
        c.encodeString("kHostGUUID", kGUID);
        c.encodeInt64("kHostType", CHostObject::kHostTypeSFTP);
        c.encodeString("kHostAddress", std::string("10.0.0.9"));
        c.encodeInt64("kLoginType", 1);
        c.encodeString("kUserPassword", kSFTPHostPassword);
        c.encodeString("kKeyFilePassphrase", kPassphrase);
    }));
    auto old = std::dynamic_pointer_cast<CSFTPHost>(CHostObject::hostObjectWithSavedFile(kGUID));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->userPassword(), kSFTPHostPassword);
    EXPECT_EQ(old->keyfilePassphrase(), kPassphrase);
    // The stored number 1 reads back as Password. Fields missing from the file get defaults:
    // format 0 and no key name.
    EXPECT_EQ(old->loginType(), SFTPLoginType::Password);
    EXPECT_EQ(old->keyfileFormat(), 0);
    EXPECT_FALSE(old->keyfileName());

    // Saving is what moves the secrets. Afterwards the file no longer holds their text, yet a
    // second load must still return both.
    ASSERT_TRUE(old->coverSaveToFile());
    EXPECT_FALSE(fileHoldsText(savedFilePath(kGUID), kSFTPHostPassword));
    EXPECT_FALSE(fileHoldsText(savedFilePath(kGUID), kPassphrase));
    auto again = std::dynamic_pointer_cast<CSFTPHost>(CHostObject::hostObjectWithSavedFile(kGUID));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userPassword(), kSFTPHostPassword);
    EXPECT_EQ(again->keyfilePassphrase(), kPassphrase);
}

// The shared server fields are compared in HostServerFieldsTest.
TEST_F(CSFTPHostTest, KeyFieldsTakePartInEquality) {
    struct Case {
        const char* name;
        std::function<void(CSFTPHost&)> change;
        bool equal;
    };
    // The unchanged case comes first because it gives the others their meaning: if two plain
    // samples were unequal, every "differs" case would pass for nothing.
    const Case cases[] = {
        {"same fields", [](CSFTPHost&) {}, true},
        {"log-in kind differs", [](CSFTPHost& h) { h.setLoginType(SFTPLoginType::PasswordOrInteractive); }, false},
        {"key format differs", [](CSFTPHost& h) { h.setKeyfileFormat(2); }, false},
        {"key name differs", [](CSFTPHost& h) { h.setKeyfileName("id_ed25519"); }, false},
        {"pass phrase absent", [](CSFTPHost& h) { h.setKeyfilePassphrase(std::nullopt); }, false},
    };
    hosttest::expectEqualityCases(sftpSampleHost, cases);
}

TEST_F(CSFTPHostTest, KeyFilePathStaysInTheKeyFolder) {
    std::string folder = platform::TextUtils::pathByAppendingComponent(documents(), ".KeyFiles");
    struct Case {
        std::optional<std::string> name;
        std::string path;
    };
    // Only the last part of the name counts: "../../etc/passwd" loses its folders and becomes
    // passwd inside the key folder, and "sub/" becomes sub. For ".." or no name nothing usable is
    // left, so the answer is the folder itself with a closing slash.
    const Case cases[] = {
        {"id_rsa", folder + "/id_rsa"},
        {"../../etc/passwd", folder + "/passwd"},
        {"/elsewhere/keys/id_ed25519", folder + "/id_ed25519"},
        {"sub/", folder + "/sub"},
        {"..", folder + "/"},
        {std::nullopt, folder + "/"},
    };
    for (const auto& c : cases) {
        CSFTPHost h;
        h.setKeyfileName(c.name);
        EXPECT_EQ(h.keyFilePath(), c.path) << c.name.value_or("(none)");
    }
    // The test does not make this folder itself, so asking for a path has to be enough for it to
    // exist.
    EXPECT_TRUE(platform::FileManager::isDirectory(folder));
    EXPECT_EQ(CSFTPHost::defaultKeyFileDirectory(), folder);
}

TEST_F(CSFTPHostTest, LoadIPAddressAnswersFirstAddress) {
    std::vector<std::string> asked;
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.resolveIPv4 = [&](const std::string& name) -> std::optional<std::vector<std::string>> {
            asked.push_back(name);
            // Two addresses are offered so that the check can tell the first from the last.
            if (name == "multi.test") return std::vector<std::string>{"192.0.2.1", "192.0.2.2"};
            return std::nullopt;
        };
    });
    CSFTPHost h;
    h.setHostAddress("multi.test");
    EXPECT_EQ(h.loadIPAddress(), "192.0.2.1");
    h.setHostAddress("nowhere.test");
    EXPECT_FALSE(h.loadIPAddress());
    // Forgets the two real look-ups, so the final check speaks only for the empty and the absent
    // address, which must not reach the resolver at all.
    asked.clear();
    h.setHostAddress("");
    EXPECT_FALSE(h.loadIPAddress());
    h.setHostAddress(std::nullopt);
    EXPECT_FALSE(h.loadIPAddress());
    EXPECT_TRUE(asked.empty());
}

}  // namespace
