/*
 * Checks how key files are recognised and located: PEM checks run over fixtures, the extension
 * test, the search of the documents folder and the creation of unique directories. The tests work
 * on the shared importer and put their own files under documents().
 */
#include "Common/ImportExportKey/CKeyFileImport.h"
#include "KeyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using keytest::fixture;

namespace {

class CKeyFileImportTest : public quilltest::TestContainer {
protected:
    CKeyFileImport& import = CKeyFileImport::shareKeyImport();
};

TEST_F(CKeyFileImportTest, PemChecksOverFixtures) {
    // Joins two private keys into one file, to show that a file with more than one key block is
    // not accepted as a private key.
    const std::string twoBlocks = keytest::writeFile(
        documents() + "/two.pem", keytest::readFile(fixture("rsa-pem.key")) + keytest::readFile(fixture("ecdsa-pkcs8.key")));
    struct Case {
        std::string path;
        bool encrypted;
        bool privateKey;
    };
    // The two answers are independent: an encrypted PKCS#8 key is a private key but does not count
    // as encrypted here. The PuTTY file, the joined file and the missing path answer false to
    // both, so a path that cannot be read gives no separate error.
    const Case cases[] = {
        {fixture("rsa-pem.key"), false, true},
        {fixture("rsa-pem-encrypted.key"), true, true},
        // PKCS#8 carries its encryption inside the block, not in a header.
        {fixture("ecdsa-pkcs8-encrypted.key"), false, true},
        {fixture("ed25519-openssh.key"), false, true},
        {fixture("rsa-putty-v2.ppk"), false, false},
        {twoBlocks, false, false},
        {documents() + "/missing.pem", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(import.checkCryptionOfKeyFile(c.path), c.encrypted);
        EXPECT_EQ(import.checkPrivateKey(c.path), c.privateKey);
    }
    EXPECT_TRUE(import.validPrivateKeyContent(keytest::readFile(fixture("rsa-pem-encrypted.key"))));
    EXPECT_FALSE(import.validPrivateKeyContent(keytest::readFile(twoBlocks)));
    EXPECT_FALSE(import.getPrivateKey(fixture("rsa-pem-encrypted.key")));  // refused, never prompted for
}

TEST_F(CKeyFileImportTest, SupportedTypeAndDocumentsSearch) {
    EXPECT_TRUE(CKeyFileImport::supportKeyFileType("pri_key"));
    EXPECT_FALSE(CKeyFileImport::supportKeyFileType("PRI_KEY"));
    EXPECT_FALSE(CKeyFileImport::syncronizedKeyFileOnDocPath());
    std::filesystem::create_directories(documents() + "/folder.pri_key");
    // Still empty although a name with the right extension now exists, because a folder does not
    // count as a key file.
    EXPECT_FALSE(CKeyFileImport::syncronizedKeyFileOnDocPath());
    keytest::writeFile(documents() + "/mine.PRI_KEY", "x");
    // The search ignores the case of the extension, whereas supportKeyFileType above accepts just
    // the lower-case form.
    EXPECT_EQ(CKeyFileImport::syncronizedKeyFileOnDocPath(), documents() + "/mine.PRI_KEY");
}

TEST_F(CKeyFileImportTest, UniqueDirectoryOnlyInsideAFolder) {
    auto first = import.createUniqueDirectoryWithParentPath(documents());
    auto second = import.createUniqueDirectoryWithParentPath(documents());
    ASSERT_TRUE(first && second);
    // Two calls in a row with the same parent must not return the same directory.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(std::filesystem::is_directory(*first));
    EXPECT_FALSE(import.createUniqueDirectoryWithParentPath(documents() + "/missing"));
    // The parent here exists but is a regular file, so existence alone is not enough.
    EXPECT_FALSE(import.createUniqueDirectoryWithParentPath(keytest::writeFile(documents() + "/f", "x")));
}

}  // namespace
