#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "Common/ImportExportKey/SSHKeyKit.h"
#include "KeyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using keytest::fixture;
using keytest::kPass;

namespace {

struct KeyCase {
    const char* file;
    bool encrypted;
};

const KeyCase kKeys[] = {
    {"rsa-pem.key", false},
    {"rsa-pem-encrypted.key", true},
    {"rsa8192-pem.key", false},
    {"ecdsa-pkcs8.key", false},
    {"ecdsa-pkcs8-encrypted.key", true},
    {"ed25519-openssh.key", false},
    {"ed25519-openssh-encrypted.key", true},
    {"rsa-openssh-encrypted.key", true},
    {"ecdsa384-openssh-encrypted.key", true},
    {"rsa-putty-v2.ppk", false},
    {"rsa-putty-v2-encrypted.ppk", true},
    {"dsa-putty-v2.ppk", false},
    {"dsa-putty-v2-encrypted.ppk", true},
    {"ecdsa256-putty-v2.ppk", false},
    {"ecdsa256-putty-v2-encrypted.ppk", true},
    {"ecdsa384-putty-v2.ppk", false},
    {"ecdsa384-putty-v2-encrypted.ppk", true},
    {"ecdsa521-putty-v2.ppk", false},
    {"ecdsa521-putty-v2-encrypted.ppk", true},
    {"ed25519-putty-v2.ppk", false},
    {"ed25519-putty-v2-encrypted.ppk", true},
};

const char* const kPuTTYKeys[] = {
    "rsa-putty-v2.ppk",      "rsa-putty-v2-encrypted.ppk",      "dsa-putty-v2.ppk",
    "dsa-putty-v2-encrypted.ppk", "ecdsa256-putty-v2.ppk", "ecdsa256-putty-v2-encrypted.ppk",
    "ecdsa384-putty-v2.ppk", "ecdsa384-putty-v2-encrypted.ppk", "ecdsa521-putty-v2.ppk",
    "ecdsa521-putty-v2-encrypted.ppk", "ed25519-putty-v2.ppk",  "ed25519-putty-v2-encrypted.ppk",
};

class SSHKeyKitTest : public quilltest::TestContainer {
protected:
    CPrivateKeyManager& manager = CPrivateKeyManager::sharedKeyManager();
};

TEST_F(SSHKeyKitTest, EncryptionAndPasswordTableOverAllFixtures) {
    for (const auto& key : kKeys) {
        SCOPED_TRACE(key.file);
        const std::string path = fixture(key.file);
        EXPECT_EQ(manager.isEncryptedPrivateKey(path), key.encrypted);
        EXPECT_EQ(manager.isEncryptedPrivateKeyContent(keytest::readFile(path)), key.encrypted);
        EXPECT_EQ(manager.isValidPrivateKey(path), !key.encrypted);
        EXPECT_TRUE(manager.isValidPrivateKeyPassword(path, std::string(kPass)));
        // A plain key ignores the password; an encrypted one refuses a wrong one.
        EXPECT_EQ(manager.isValidPrivateKeyPassword(path, std::string("wrong-pass")), !key.encrypted);
    }
}

TEST_F(SSHKeyKitTest, WrongPassphraseIsRefusedWithItsOwnText) {
    const std::pair<const char*, bool> cases[] = {
        {"rsa-pem-encrypted.key", false},       {"ecdsa-pkcs8-encrypted.key", false},
        {"ed25519-openssh-encrypted.key", false}, {"rsa-putty-v2-encrypted.ppk", true},
    };
    for (const auto& [file, putty] : cases) {
        SCOPED_TRACE(file);
        SSHKeyKit kit;
        kit.setPassword("wrong-pass");
        const std::string text = keytest::readFile(fixture(file));
        EXPECT_FALSE(putty ? kit.loadPuTTYKey(text) : kit.loadOpenSSHKey(text));
        EXPECT_FALSE(kit.hasKey());
        EXPECT_FALSE(kit.lastError().empty());
        // With a password given, "encrypted" is not the reason any more.
        EXPECT_EQ(kit.lastError().find(SSHKeyKit::kPemEncrypted), std::string::npos);
    }
}

TEST_F(SSHKeyKitTest, TamperedPuTTYFilesAreRefused) {
    const std::string good = keytest::readFile(fixture("ed25519-putty-v2.ppk"));
    {
        SSHKeyKit kit;
        EXPECT_FALSE(kit.loadPuTTYKey(keytest::readFile(fixture("ed25519-putty-v2-bad-mac.ppk"))));
        EXPECT_EQ(kit.lastError(), SSHKeyKit::kMacMismatch);
        EXPECT_FALSE(manager.isValidPrivateKeyPassword(fixture("ed25519-putty-v2-bad-mac.ppk"), std::string(kPass)));
    }
    // The MAC covers the comment too: a changed comment is caught.
    std::string renamed = good;
    renamed.replace(renamed.find("Comment: ed25519"), 16, "Comment: ED25519");
    // A broken structure is told apart from a MAC failure.
    std::string truncated = good.substr(0, good.find("Private-Lines"));
    std::string badCount = good;
    badCount.replace(badCount.find("Public-Lines: 2"), 15, "Public-Lines: 99999999999");
    const std::pair<std::string, bool> cases[] = {{renamed, true}, {truncated, false}, {badCount, false}};
    for (const auto& [text, macText] : cases) {
        SSHKeyKit kit;
        EXPECT_FALSE(kit.loadPuTTYKey(text));
        EXPECT_EQ(kit.lastError() == SSHKeyKit::kMacMismatch, macText) << kit.lastError();
    }
}

// Key files that ask for more work than any real key: refused with the kit's
// size or rounds error before any big-number or bcrypt work, so the importing
// thread is not held for minutes. A modulus at the limit gets past the bound
// and fails on its made-up numbers instead.
TEST_F(SSHKeyKitTest, KeyFilesAskingForTooMuchWorkAreRefused) {
    struct Case {
        const char* file;
        const char* passphrase;
        const char* error;  // part of the kit's last error
    };
    const Case cases[] = {
        {"rsa-putty-v2-modulus-too-large.ppk", "", "Unsupported key size"},
        {"rsa-putty-v2-exponent-too-large.ppk", "", "Unsupported key size"},
        {"dsa-putty-v2-prime-too-large.ppk", "", "Unsupported key size"},
        {"dsa-putty-v2-subgroup-too-large.ppk", "", "Unsupported key size"},
        {"ed25519-openssh-too-many-rounds.key", kPass, "4294967295 rounds, at most 256"},
        {"rsa-putty-v2-modulus-at-limit.ppk", "", "Private key does not match public key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = keytest::readFile(fixture(c.file));
        ASSERT_FALSE(text.empty());
        SSHKeyKit kit;
        kit.setPassword(c.passphrase);
        const bool putty = std::string_view(c.file).ends_with(".ppk");
        EXPECT_FALSE(putty ? kit.loadPuTTYKey(text) : kit.loadOpenSSHKey(text));
        EXPECT_NE(kit.lastError().find(c.error), std::string::npos) << kit.lastError();
        EXPECT_FALSE(manager.isValidPrivateKeyPassword(fixture(c.file), std::string(c.passphrase)));
    }
}

TEST_F(SSHKeyKitTest, EncryptedKeyNamesPemIsEncryptedOnlyWithoutPassword) {
    for (const char* file : {"rsa-pem-encrypted.key", "ecdsa-pkcs8-encrypted.key", "ed25519-openssh-encrypted.key"}) {
        SCOPED_TRACE(file);
        SSHKeyKit kit;
        EXPECT_FALSE(kit.loadOpenSSHKey(keytest::readFile(fixture(file))));
        EXPECT_NE(kit.lastError().find(SSHKeyKit::kPemEncrypted), std::string::npos);
    }
}

TEST_F(SSHKeyKitTest, NonKeyPemTextDoesNotLoad) {
    SSHKeyKit kit;
    EXPECT_FALSE(kit.loadOpenSSHKey("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    EXPECT_FALSE(kit.loadOpenSSHKey("-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbg==\n-----END OPENSSH PRIVATE KEY-----\n"));
    EXPECT_FALSE(kit.lastError().empty());
    EXPECT_FALSE(manager.isEncryptedPrivateKeyContent("PuTTY-User-Key-File-3: ssh-ed25519\n"));
    EXPECT_FALSE(manager.isValidPrivateKeyContent("PuTTY-User-Key-File-3: ssh-ed25519\n"));
    EXPECT_FALSE(manager.isEncryptedPrivateKey(documents() + "/missing.ppk"));
}

// Every PuTTY key converts to OpenSSH text that ssh-keygen reads back to the
// same public key, protected by the new pass phrase or not.
TEST_F(SSHKeyKitTest, ConvertedPuTTYKeysAreReadBySshKeygen) {
    const std::string out = documents();
    for (const char* file : kPuTTYKeys) {
        for (const std::string newPass : {"", "new-pass"}) {
            SCOPED_TRACE(std::string(file) + " new pass phrase '" + newPass + "'");
            const std::string target = out + "/" + file + (newPass.empty() ? ".plain" : ".protected") + ".pem";
            ASSERT_TRUE(manager.saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(fixture(file), std::string(kPass),
                                                                                 target, newPass));
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(manager.isEncryptedPrivateKey(target), !newPass.empty());
            EXPECT_EQ(keytest::sshKeygenPublicKey(target, newPass), keytest::puttyPublicKey(fixture(file)));
            if (!newPass.empty()) {
                EXPECT_EQ(keytest::sshKeygenPublicKey(target, "wrong-pass"), "");
            }
        }
    }
}

// Keys in OpenSSH's own format with a pass phrase convert too (their
// bcrypt_pbkdf and cipher must match ssh-keygen's exactly for this to work).
TEST_F(SSHKeyKitTest, OpenSSHFormatKeysConvertToTheSamePublicKey) {
    for (const char* file : {"rsa-openssh-encrypted.key", "ecdsa384-openssh-encrypted.key",
                             "ed25519-openssh-encrypted.key", "ed25519-openssh.key", "ecdsa-pkcs8-encrypted.key"}) {
        SCOPED_TRACE(file);
        const std::string target = documents() + "/" + file + ".pem";
        ASSERT_TRUE(manager.saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(fixture(file), std::string(kPass), target,
                                                                             std::string("new-pass")));
        const std::string original = keytest::sshKeygenPublicKey(fixture(file), kPass);
        ASSERT_FALSE(original.empty());
        EXPECT_EQ(keytest::sshKeygenPublicKey(target, "new-pass"), original);
    }
}

TEST_F(SSHKeyKitTest, SaveTextNeverReplacesAFile) {
    const std::string path = keytest::writeFile(documents() + "/existing.pem", "keep me");
    EXPECT_FALSE(SSHKeyKit::saveText("new text", path));
    EXPECT_EQ(keytest::readFile(path), "keep me");
    EXPECT_FALSE(SSHKeyKit::saveText("x", documents() + "/no/such/folder/key.pem"));
    EXPECT_EQ(SSHKeyKit::readTextFile(documents()), "");  // a folder is no text file
}

}  // namespace
