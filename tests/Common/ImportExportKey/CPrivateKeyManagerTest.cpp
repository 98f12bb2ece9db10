/*
 * Exercises private key import from the source file to the stored key and the delegate's report. A
 * well-formed PEM key is moved as it is, while a PuTTY key or an oversized PEM key is converted
 * after the delegate agrees, and its source stays. RecordingDelegate stores the outcome, and the
 * tests compare it with the files left in the documents folder and its .KeyFiles folder. The
 * remaining tests cover the helpers for free names and for checking PEM text.
 */
#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "KeyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using keytest::copyFixture;
using keytest::fixture;
using keytest::kPass;

namespace {

// Records what the import told its delegate.
class RecordingDelegate : public ImportPrivateKeyDelegate {
public:
    explicit RecordingDelegate(bool allowConversion = true) : allow(allowConversion) {}
    // The import asks this before it converts a key; the count lets tests tell a conversion from a
    // plain move, which asks nothing.
    bool importPPKToOpenSSHKey() override {
        ++conversionQuestions;
        return allow;
    }
    void successToImportPrivateKey(std::shared_ptr<CKeyItem> item) override { imported = std::move(item); }
    void failedToImportKeyFileError(const std::string& source, const KeyImportError& error) override {
        failedSource = source;
        failure = error;
    }
    // Gives 0 when neither outcome was reported, 1 for a success or a failure, and 2 if both
    // arrived. A repeated report of the same kind replaces the earlier one and does not raise the
    // number.
    int calls() const { return (imported ? 1 : 0) + (failure ? 1 : 0); }

    bool allow;
    int conversionQuestions = 0;
    std::shared_ptr<CKeyItem> imported;
    std::optional<KeyImportError> failure;
    std::string failedSource;
};

bool exists(const std::string& path) { return std::filesystem::exists(path); }

unsigned modeOf(const std::string& path) {
    struct stat st {};
    // Keeps the nine permission bits. A failed stat gives 0, which cannot match the 0600 the tests
    // expect.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class CPrivateKeyManagerTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        // The base set-up runs before the key folder is created below documents(), and the tests
        // then copy their sources into that folder.
        quilltest::TestContainer::SetUp();
        keys = documents() + "/.KeyFiles";
        std::filesystem::create_directories(keys);
    }
    CPrivateKeyManager& manager = CPrivateKeyManager::sharedKeyManager();
    std::string keys;
};

TEST_F(CPrivateKeyManagerTest, SupportedExtensions) {
    EXPECT_EQ(CPrivateKeyManager::supportedPrivateKeyFileType(), (std::vector<std::string>{"pem", "ppk"}));
}

TEST_F(CPrivateKeyManagerTest, FreeTargetNames) {
    keytest::writeFile(keys + "/id.pem", "x");
    keytest::writeFile(keys + "/id(1).pem", "x");
    keytest::writeFile(keys + "/plain", "x");
    const std::pair<std::string, std::string> cases[] = {
        {keys + "/new.pem", keys + "/new.pem"},
        {keys + "/id.pem", keys + "/id(2).pem"},
        {keys + "/plain", keys + "/plain(1)"},
    };
    // A free name comes back unchanged. With id.pem and id(1).pem taken the result is id(2).pem,
    // the number standing before the extension; a name without an extension gets it at the end, as
    // in plain(1).
    for (const auto& [target, expected] : cases) EXPECT_EQ(CPrivateKeyManager::freeTargetPath(target), expected);
}

TEST_F(CPrivateKeyManagerTest, PuTTYKeyIsConvertedBesideTakenNamesAndSourceStays) {
    const std::string source = copyFixture("rsa-putty-v2.ppk", keys, "id.ppk");
    // Occupying the requested name and its first alternative forces the import on to id(2).pem.
    keytest::writeFile(keys + "/id.pem", "taken");
    keytest::writeFile(keys + "/id(1).pem", "taken");
    auto delegate = std::make_shared<RecordingDelegate>();

    manager.importPrivateKeyToPathDelegate(source, keys + "/id.pem", delegate);

    ASSERT_TRUE(delegate->imported) << "error " << (delegate->failure ? delegate->failure->code : 0);
    EXPECT_EQ(delegate->conversionQuestions, 1);
    // The item must carry the name really used, not the one requested, or later reads of the key
    // would open the wrong file.
    EXPECT_EQ(*delegate->imported->keyFile(), keys + "/id(2).pem");
    EXPECT_EQ(*delegate->imported->keyName(), "id(2).pem");
    EXPECT_EQ(delegate->imported->keyType(), 2);
    // In these tests privateKeyType is 1 after a conversion and 2 after a move.
    EXPECT_EQ(delegate->imported->privateKeyType(), 1);
    EXPECT_EQ(delegate->imported->keyID(), 0);
    EXPECT_FALSE(delegate->imported->keyPassphrase());
    EXPECT_TRUE(exists(source));
    EXPECT_EQ(keytest::readFile(keys + "/id.pem"), "taken");
    // The key is readable and writable by its owner alone; OpenSSH refuses private keys that other
    // users can read.
    EXPECT_EQ(modeOf(keys + "/id(2).pem"), 0600u);
    EXPECT_TRUE(manager.validOpenSSHPrivateKey(keys + "/id(2).pem"));
    EXPECT_TRUE(manager.isValidPrivateKey(keys + "/id(2).pem"));
}

TEST_F(CPrivateKeyManagerTest, WellFormedPemKeyIsMovedUnchanged) {
    for (const char* file : {"rsa-pem-encrypted.key", "ed25519-openssh.key", "ecdsa-pkcs8.key"}) {
        SCOPED_TRACE(file);
        // The copy is opened up to 0644 just below, so that the 0600 expected at the end must come
        // from the import and not from the source file.
        const std::string source = copyFixture(file, documents());
        ::chmod(source.c_str(), 0644);
        auto delegate = std::make_shared<RecordingDelegate>();
        const std::string target = keys + "/" + file + ".pem";

        manager.importPrivateKeyToPathDelegate(source, target, delegate);

        // The encrypted fixture passes too, although no password is given: a move does not need to
        // decrypt the key.
        ASSERT_TRUE(delegate->imported);
        EXPECT_EQ(delegate->conversionQuestions, 0);
        EXPECT_EQ(delegate->imported->privateKeyType(), 2);
        EXPECT_FALSE(exists(source));
        // Compared with the fixture because the source is gone by now; equal bytes show that the
        // key was not rewritten on the way.
        EXPECT_EQ(keytest::readFile(target), keytest::readFile(fixture(file)));
        EXPECT_EQ(modeOf(target), 0600u);
    }
}

TEST_F(CPrivateKeyManagerTest, ImportErrorTable) {
    const std::string notAKey = keytest::writeFile(keys + "/notes.ppk", "hello\n");
    const std::string encrypted = copyFixture("ecdsa256-putty-v2-encrypted.ppk", keys);
    const std::string plain = copyFixture("ed25519-putty-v2.ppk", keys);
    // Takes the name used when no target is given. That default is not moved on to a free name,
    // unlike a given target, so the two rows without a target end in NotWritten.
    keytest::writeFile(documents() + "/test.pem", "already here");
    const std::string pem = copyFixture("rsa-pem.key", keys);

    struct Case {
        const char* name;
        std::string source;
        std::optional<std::string> password;
        std::optional<std::string> target;
        bool allowConversion;
        int64_t code;
    };
    // The rows share their source files, and `plain` serves three of them, so a failed import that
    // removed its source would also disturb the rows after it.
    const Case cases[] = {
        {"not a key", notAKey, std::nullopt, keys + "/notes.pem", true, KeyImportError::KeyDoesNotLoad},
        {"wrong password", encrypted, std::string("wrong-pass"), keys + "/e.pem", true,
         KeyImportError::KeyDoesNotLoad},
        {"no password", encrypted, std::nullopt, keys + "/e.pem", true, KeyImportError::KeyDoesNotLoad},
        {"missing source", keys + "/missing.ppk", std::nullopt, keys + "/m.pem", true,
         KeyImportError::KeyDoesNotLoad},
        {"conversion declined", plain, std::nullopt, keys + "/declined.pem", false,
         KeyImportError::ConversionDeclined},
        {"no target, test.pem taken (move)", pem, std::nullopt, std::nullopt, true, KeyImportError::NotWritten},
        {"no target, test.pem taken (convert)", plain, std::nullopt, std::nullopt, true,
         KeyImportError::NotWritten},
        {"target folder missing", plain, std::nullopt, keys + "/no/such/dir/k.pem", true,
         KeyImportError::NotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>(c.allowConversion);
        manager.importPrivateKeyKeyPasswordToPathDelegate(c.source, c.password, c.target, delegate);
        ASSERT_TRUE(delegate->failure);
        // The failure is already known from the line above, so 1 here means that no success was
        // reported with it.
        EXPECT_EQ(delegate->calls(), 1);
        EXPECT_EQ(delegate->failure->domain, "import_key");
        EXPECT_EQ(delegate->failure->code, c.code);
        EXPECT_EQ(delegate->failedSource, c.source);
        // Rows without a target are left out because their destination, test.pem, existed
        // beforehand; its content is checked after the loop.
        if (c.target) {
            EXPECT_FALSE(exists(*c.target));
        }
    }
    // Nothing was lost or replaced on the way.
    EXPECT_EQ(keytest::readFile(documents() + "/test.pem"), "already here");
    EXPECT_TRUE(exists(pem));
    EXPECT_TRUE(exists(plain));
}

TEST_F(CPrivateKeyManagerTest, EmptySourceCallsNoDelegate) {
    auto delegate = std::make_shared<RecordingDelegate>();
    manager.importPrivateKeyToPathDelegate("", keys + "/x.pem", delegate);
    // An empty source path ends the import without a success, a failure or a question, unlike a
    // path to a missing file, which reports KeyDoesNotLoad.
    EXPECT_EQ(delegate->calls(), 0);
    EXPECT_EQ(delegate->conversionQuestions, 0);
}

TEST_F(CPrivateKeyManagerTest, NoTargetMovesToTestPemInDocuments) {
    const std::string source = copyFixture("rsa-pem.key", keys);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager.importPrivateKeyDelegate(source, delegate);
    ASSERT_TRUE(delegate->imported);
    // The file takes the fixed name test.pem whatever the source was called, which works here
    // because that name is still free.
    EXPECT_EQ(*delegate->imported->keyFile(), documents() + "/test.pem");
    EXPECT_FALSE(exists(source));
}

TEST_F(CPrivateKeyManagerTest, EncryptedPuTTYKeyKeepsItsPasswordOrTakesTheNewOne) {
    const std::string source = copyFixture("ed25519-putty-v2-encrypted.ppk", keys);
    // Pairs the new passphrase passed in with the one that must open the result: none and an empty
    // one both keep the source's, and "new-pass" replaces it.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, kPass}, {std::string(""), kPass}, {std::string("new-pass"), "new-pass"}};
    int n = 0;
    for (const auto& [newPass, expected] : cases) {
        auto delegate = std::make_shared<RecordingDelegate>();
        // Each round writes its own file, k0.pem to k2.pem, from the same source, which is still
        // there because a conversion does not remove it.
        const std::string target = keys + "/k" + std::to_string(n++) + ".pem";
        manager.importPrivateKeyKeyPasswordToPathToPasspharseDelegate(source, std::string(kPass), target, newPass,
                                                                      delegate);
        ASSERT_TRUE(delegate->imported);
        EXPECT_TRUE(manager.isEncryptedPrivateKey(target));
        EXPECT_TRUE(manager.isValidPrivateKeyPassword(target, expected));
        // Opening with the right passphrase does not prove that the key is the same, so the public
        // key of the result is compared with that of the PuTTY file.
        EXPECT_EQ(keytest::sshKeygenPublicKey(target, expected), keytest::puttyPublicKey(source));
    }
}

TEST_F(CPrivateKeyManagerTest, OversizedPemKeyGoesTheConversionWay) {
    const std::string source = copyFixture("rsa8192-pem.key", keys);
    // The file is PEM, yet the check refuses it, and that answer sends it to conversion instead of
    // the move.
    EXPECT_FALSE(manager.validOpenSSHPrivateKey(source));
    auto declining = std::make_shared<RecordingDelegate>(false);
    manager.importPrivateKeyToPathDelegate(source, keys + "/big.pem", declining);
    ASSERT_TRUE(declining->failure);
    EXPECT_EQ(declining->failure->code, KeyImportError::ConversionDeclined);

    auto delegate = std::make_shared<RecordingDelegate>();
    // Uses the same source and target as the declined attempt, so it also shows that declining
    // left the source in place and usable.
    manager.importPrivateKeyToPathDelegate(source, keys + "/big.pem", delegate);
    ASSERT_TRUE(delegate->imported);
    EXPECT_EQ(delegate->imported->privateKeyType(), 1);
    EXPECT_TRUE(exists(source));
    EXPECT_EQ(keytest::sshKeygenPublicKey(keys + "/big.pem", ""), keytest::sshKeygenPublicKey(source, ""));
}

TEST_F(CPrivateKeyManagerTest, ExpiredDelegateEndsTheConversionSilently) {
    const std::string source = copyFixture("ed25519-putty-v2.ppk", keys);
    std::weak_ptr<ImportPrivateKeyDelegate> gone;
    {
        auto d = std::make_shared<RecordingDelegate>();
        gone = d;
    }
    // The delegate's last owner went with the block above, so the weak pointer has expired before
    // the import starts. Nobody can agree to the conversion, and no file may appear.
    manager.importPrivateKeyToPathDelegate(source, keys + "/k.pem", gone);
    EXPECT_FALSE(exists(keys + "/k.pem"));
}

TEST_F(CPrivateKeyManagerTest, WellFormedPemTable) {
    const std::string rsa = keytest::readFile(fixture("rsa-pem.key"));
    const std::string cert =
        "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ\n-----END CERTIFICATE-----\n";
    std::string unknownCipher = keytest::readFile(fixture("rsa-pem-encrypted.key"));
    // Both names are 11 characters long, so the header keeps its length and differs just in a
    // cipher that is not known.
    unknownCipher.replace(unknownCipher.find("AES-128-CBC"), 11, "XYZ-128-CBC");
    std::string otherHeader = rsa;
    // Inserted after the first line break, the text lands between the BEGIN line and the key data,
    // where PEM headers stand; the second line break makes the blank line that ends them.
    otherHeader.insert(otherHeader.find('\n') + 1, "Comment: made elsewhere\n\n");
    std::string nonAscii = rsa;
    // Puts two bytes above 0x7F at the start of the key data and leaves the marker lines intact.
    nonAscii.insert(nonAscii.find('\n') + 1, "\xc3\xa9");

    // Encrypted forms pass, since the check needs no passphrase. The refused rows show that the
    // text must begin with the key's own marker: a certificate or a blank line in front is enough
    // to fail, even though a good key follows.
    const std::pair<const char*, std::pair<std::string, bool>> cases[] = {
        {"plain PEM", {rsa, true}},
        {"encrypted PEM", {keytest::readFile(fixture("rsa-pem-encrypted.key")), true}},
        {"PKCS#8", {keytest::readFile(fixture("ecdsa-pkcs8-encrypted.key")), true}},
        {"OpenSSH format", {keytest::readFile(fixture("ed25519-openssh-encrypted.key")), true}},
        {"certificate then key", {cert + rsa, false}},
        {"unknown cipher in header", {unknownCipher, false}},
        {"header of another scheme", {otherHeader, false}},
        {"not ASCII", {nonAscii, false}},
        {"leading blank line", {"\n" + rsa, false}},
        {"PuTTY", {keytest::readFile(fixture("rsa-putty-v2.ppk")), false}},
        {"marker only", {"-----BEGIN", false}},
        {"empty", {"", false}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager.validOpenSSHPrivateKeyContent(c.first), c.second);
        // The same text goes through a file as well, so the path and content variants must agree
        // on each row.
        EXPECT_EQ(manager.validOpenSSHPrivateKey(keytest::writeFile(documents() + "/case.pem", c.first)), c.second);
    }
    EXPECT_FALSE(manager.validOpenSSHPrivateKey(documents() + "/missing.pem"));
    // A directory can be named but not read as a key, and it must answer false just as the missing
    // file does.
    EXPECT_FALSE(manager.validOpenSSHPrivateKey(documents()));
}

}  // namespace
