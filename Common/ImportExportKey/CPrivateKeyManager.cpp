/*
 * Tells PEM from PuTTY keys by their opening characters, test-loads them through SSHKeyKit, and
 * imports or converts key files. An import first checks whether the source is one well-formed PEM
 * block, which is moved without being opened; only when that fails is the key loaded with the
 * password and, if the delegate agrees, rewritten as OpenSSH text. The path functions mostly read
 * the file and hand its text to their content counterparts. The state kept between calls is the
 * delegate of the latest import, held weakly, so the caller must keep it alive to receive results.
 */
#include "Common/ImportExportKey/CPrivateKeyManager.h"

#include "Common/ImportExportKey/SSHKeyKit.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/TextUtils.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr std::string_view kPemMarker = "-----BEGIN";
constexpr std::string_view kPuTTYHeader = "PuTTY-User-Key-File-2";
// The header without its version digit, so that other PuTTY format versions can be recognised and
// told from version 2.
constexpr std::string_view kAnyPuTTYHeader = "PuTTY-User-Key-File-";
constexpr uint64_t kMaxWellFormedPemBytes = 5120;

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Moves source to target without ever replacing a file at target (across
// file systems by a copy), and keeps the key private to its owner.
bool moveKeyFile(const std::string& source, const std::string& target) {
    if (!platform::FileManager::moveItem(source, target)) return false;
    // A moved file can keep the mode it had at the source, so the mode is tightened after the
    // move.
    platform::FileManager::setPermissions(target, 0600);
    return true;
}

}  // namespace

CPrivateKeyManager& CPrivateKeyManager::sharedKeyManager() {
    return *platform::InstanceOwner::shared<CPrivateKeyManager>();
}

std::vector<std::string> CPrivateKeyManager::supportedPrivateKeyFileType() { return {"pem", "ppk"}; }

// Reads 28 bytes, the 20 of the common prefix plus 8, which covers the version digit in 21st
// place. "PuTTY-User-Key-File-3" gives true; version 2, a PEM key and an unreadable file give
// false.
bool CPrivateKeyManager::isUnsupportedPuTTYKey(const std::string& path) {
    // The header line is all that is needed: a key file is small, but only
    // its start is read.
    const auto head = platform::FileManager::readFileHead(path, kAnyPuTTYHeader.size() + 8);
    if (!head) return false;
    const std::string text(head->begin(), head->end());
    return startsWith(text, kAnyPuTTYHeader) && !startsWith(text, kPuTTYHeader);
}

// The short forms fill what they lack with nullopt: no target means test.pem in Documents, and no
// new pass phrase means a converted key is protected by the password, if there is one.
void CPrivateKeyManager::importPrivateKeyDelegate(const std::string& source,
                                                  std::weak_ptr<ImportPrivateKeyDelegate> delegate) {
    importPrivateKeyKeyPasswordToPathToPasspharseDelegate(source, std::nullopt, std::nullopt, std::nullopt,
                                                          std::move(delegate));
}

void CPrivateKeyManager::importPrivateKeyToPathDelegate(const std::string& source,
                                                        const std::optional<std::string>& target,
                                                        std::weak_ptr<ImportPrivateKeyDelegate> delegate) {
    importPrivateKeyKeyPasswordToPathToPasspharseDelegate(source, std::nullopt, target, std::nullopt,
                                                          std::move(delegate));
}

void CPrivateKeyManager::importPrivateKeyKeyPasswordDelegate(const std::string& source,
                                                             const std::optional<std::string>& password,
                                                             std::weak_ptr<ImportPrivateKeyDelegate> delegate) {
    importPrivateKeyKeyPasswordToPathToPasspharseDelegate(source, password, std::nullopt, std::nullopt,
                                                          std::move(delegate));
}

// No password is passed on, so a key that needs one succeeds here only as a well-formed PEM file,
// which is moved unopened; otherwise the import fails with KeyDoesNotLoad.
void CPrivateKeyManager::importPrivateKeyToPathToPasspharseDelegate(
    const std::string& source, const std::optional<std::string>& target,
    const std::optional<std::string>& newPassphrase, std::weak_ptr<ImportPrivateKeyDelegate> delegate) {
    importPrivateKeyKeyPasswordToPathToPasspharseDelegate(source, std::nullopt, target, newPassphrase,
                                                          std::move(delegate));
}

void CPrivateKeyManager::importPrivateKeyKeyPasswordToPathDelegate(const std::string& source,
                                                                   const std::optional<std::string>& password,
                                                                   const std::optional<std::string>& target,
                                                                   std::weak_ptr<ImportPrivateKeyDelegate> delegate) {
    importPrivateKeyKeyPasswordToPathToPasspharseDelegate(source, password, target, std::nullopt,
                                                          std::move(delegate));
}

std::string CPrivateKeyManager::freeTargetPath(const std::string& target) {
    // With every numbered name taken the target itself is answered; the
    // write, which never replaces a file, then fails.
    return platform::FileManager::freePathForPath(target, platform::FileManager::kKeyImportNumbering).value_or(target);
}

void CPrivateKeyManager::importPrivateKeyKeyPasswordToPathToPasspharseDelegate(
    const std::string& source, const std::optional<std::string>& password, const std::optional<std::string>& target,
    const std::optional<std::string>& newPassphrase, std::weak_ptr<ImportPrivateKeyDelegate> delegate) {
    importDelegate_ = delegate;
    // An empty source ends the import without a callback, though the delegate has already been
    // replaced.
    if (source.empty()) return;

    // Only a given target gets a numbered free name. The default name is fixed, so a file already
    // at test.pem makes the import fail with NotWritten, since files are not replaced.
    const std::string targetPath = target && !target->empty()
                                       ? freeTargetPath(*target)
                                       : platform::Container::documentsPath() + "/test.pem";
    // fail and succeed look up importDelegate_ when they run, so a delegate that has gone away
    // meanwhile is skipped silently. They capture locals by reference and must not outlive this
    // call.
    auto fail = [&](int64_t code) {
        if (auto d = importDelegate_.lock()) d->failedToImportKeyFileError(source, KeyImportError{KeyImportError::kDomain, code});
    };
    auto succeed = [&](int64_t privateKeyType) {
        auto item = std::make_shared<CKeyItem>();
        item->setKeyName(platform::TextUtils::lastPathComponent(targetPath));
        item->setKeyType(2);
        item->setPrivateKeyType(privateKeyType);
        item->setKeyFile(targetPath);
        if (auto d = importDelegate_.lock()) d->successToImportPrivateKey(item);
    };

    // This test comes first because it needs no password: an encrypted PEM key is moved as it is,
    // and password and newPassphrase go unused. A PEM file over 5120 bytes fails it and goes on to
    // the loading branch.
    if (validOpenSSHPrivateKey(source)) {
        if (!moveKeyFile(source, targetPath)) return fail(KeyImportError::NotWritten);
        return succeed(2);
    }
    if (isValidPrivateKeyPassword(source, password)) {
        // Conversion needs the delegate's consent, so without a live delegate nothing is written
        // and nothing is reported. The strong reference keeps it alive while it is asked.
        auto d = importDelegate_.lock();
        if (!d) return;
        if (!d->importPPKToOpenSSHKey()) return fail(KeyImportError::ConversionDeclined);
        // With an empty newPassphrase and the password "abc", the converted key is protected by
        // "abc"; with neither, it is written unprotected.
        const std::optional<std::string>& protection =
            newPassphrase && !newPassphrase->empty() ? newPassphrase : password;
        // The key is loaded a second time here, because the kit used for the check above was local
        // to it. The source is only read, so it stays in place, unlike a moved PEM key.
        if (!saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(source, password, targetPath, protection))
            return fail(KeyImportError::NotWritten);
        return succeed(1);
    }
    fail(KeyImportError::KeyDoesNotLoad);
}

bool CPrivateKeyManager::isEncryptedPrivateKey(const std::string& path) {
    return isEncryptedPrivateKeyContent(SSHKeyKit::readTextFile(path));
}

// Tries to load the key without a password and judges the failure by its error text. Only the one
// error that points to a missing password counts, so a key that is broken in another way, or text
// of neither format, gives false.
bool CPrivateKeyManager::isEncryptedPrivateKeyContent(const std::string& text) {
    if (text.empty()) return false;
    SSHKeyKit kit;
    if (startsWith(text, kPuTTYHeader)) {
        if (kit.loadPuTTYKey(text)) return false;
        // For a PuTTY key, a MAC mismatch on a load without a password is taken to mean that one
        // is needed.
        return kit.lastError().find(SSHKeyKit::kMacMismatch) != std::string::npos;
    }
    if (isOpenSSHPrivateKeyHeaderWithContent(text)) {
        if (kit.loadOpenSSHKey(text)) return false;
        return kit.lastError().find(SSHKeyKit::kPemEncrypted) != std::string::npos;
    }
    return false;
}

bool CPrivateKeyManager::isValidPrivateKey(const std::string& path) {
    return isValidPrivateKeyPassword(path, std::nullopt);
}

bool CPrivateKeyManager::isValidPrivateKeyContent(const std::string& text) {
    return isValidPrivateKeyContentPassword(text, std::nullopt);
}

bool CPrivateKeyManager::isValidPrivateKeyPassword(const std::string& path,
                                                   const std::optional<std::string>& password) {
    std::string text = SSHKeyKit::readTextFile(path);
    bool valid = isValidPrivateKeyContentPassword(text, password);
    // The text may hold an unencrypted key, so it is overwritten as soon as the answer is known.
    OPENSSL_cleanse(text.data(), text.size());
    return valid;
}

bool CPrivateKeyManager::isValidPrivateKeyContentPassword(const std::string& text,
                                                          const std::optional<std::string>& password) {
    if (text.empty()) return false;
    SSHKeyKit kit;
    // An empty password counts as none, so the kit is left without one.
    if (password && !password->empty()) kit.setPassword(*password);
    if (isOpenSSHPrivateKeyHeaderWithContent(text)) return kit.loadOpenSSHKey(text);
    if (startsWith(text, kPuTTYHeader)) return kit.loadPuTTYKey(text);
    return false;
}

bool CPrivateKeyManager::isOpenSSHPrivateKeyHeaderWithContent(const std::string& text) {
    return startsWith(text, kPemMarker);
}

bool CPrivateKeyManager::validOpenSSHPrivateKey(const std::string& path) {
    auto attributes = platform::FileManager::attributesOfItem(path);
    // The size is checked before the file is read: 5120 bytes still pass, 5121 do not.
    if (!attributes || attributes->type != platform::FileType::regular || attributes->size > kMaxWellFormedPemBytes)
        return false;
    std::string text = SSHKeyKit::readTextFile(path);
    bool valid = !text.empty() && validOpenSSHPrivateKeyContent(text);
    OPENSSL_cleanse(text.data(), text.size());
    return valid;
}

bool CPrivateKeyManager::validOpenSSHPrivateKeyContent(const std::string& text) {
    // OpenSSL would skip lines ahead of the marker, so this check is what refuses text that does
    // not start with it.
    if (!isOpenSSHPrivateKeyHeaderWithContent(text)) return false;
    for (unsigned char c : text)
        if (c >= 0x80) return false;

    // Registers the ciphers that PEM_get_EVP_CIPHER_INFO looks up by name further down.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS,
                        nullptr);
    platform::Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) return false;

    // Reads the blocks without decrypting them: only the encryption header is checked.
    int blocks = 0;
    bool headerOk = true;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) break;
        ++blocks;
        // A block without a header leaves headerOk true, since there is no cipher name to check.
        if (header && *header) {
            EVP_CIPHER_INFO cipher;
            headerOk = PEM_get_EVP_CIPHER_INFO(header, &cipher) == 1;
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_clear_free(data, static_cast<size_t>(length));
        // The break waits until the buffers are released, so a refused header leaks nothing.
        if (!headerOk) break;
    }
    bio.reset();
    // The read that ends the loop leaves an error queued even for a good file, and it would
    // mislead later OpenSSL callers.
    ERR_clear_error();
    // Text with a marker but no complete block gives 0 and fails, as does a file with two blocks,
    // such as a key followed by a certificate.
    return headerOk && blocks == 1;
}

bool CPrivateKeyManager::saveKeyContentToOpenSSHPrivateKey(const std::string& text, const std::string& target) {
    return saveKeyContentPasswordToOpenSSHPrivateKeyPasspharse(text, std::nullopt, target, std::nullopt);
}

bool CPrivateKeyManager::saveKeyContentPasswordToOpenSSHPrivateKey(const std::string& text,
                                                                   const std::optional<std::string>& password,
                                                                   const std::string& target) {
    return saveKeyContentPasswordToOpenSSHPrivateKeyPasspharse(text, password, target, std::nullopt);
}

// Loads the key with the old password, then writes it under the new one. The other save functions
// end here, and text that is empty, of neither format or not loadable gives false before anything
// is written.
bool CPrivateKeyManager::saveKeyContentPasswordToOpenSSHPrivateKeyPasspharse(
    const std::string& text, const std::optional<std::string>& password, const std::string& target,
    const std::optional<std::string>& newPassphrase) {
    if (text.empty()) return false;
    SSHKeyKit kit;
    if (password && !password->empty()) kit.setPassword(*password);
    bool loaded = false;
    if (startsWith(text, kPuTTYHeader))
        loaded = kit.loadPuTTYKey(text);
    else if (isOpenSSHPrivateKeyHeaderWithContent(text))
        loaded = kit.loadOpenSSHKey(text);
    if (!loaded) return false;

    // The old password does not carry over: without newPassphrase the output is unprotected even
    // if the source was encrypted. The import avoids this by passing the password as
    // newPassphrase.
    const bool protect = newPassphrase && !newPassphrase->empty();
    // This must follow the load, because it replaces the password the kit needed to open the
    // source.
    if (protect) kit.setPassword(*newPassphrase);
    auto converted = kit.openSSHPrivateKeyText(protect);
    if (!converted) return false;
    bool saved = SSHKeyKit::saveText(*converted, target);
    // The converted text is wiped whether or not it was saved.
    OPENSSL_cleanse(converted->data(), converted->size());
    return saved;
}

bool CPrivateKeyManager::saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(
    const std::string& source, const std::optional<std::string>& password, const std::string& target,
    const std::optional<std::string>& newPassphrase) {
    std::string text = SSHKeyKit::readTextFile(source);
    // Text that comes back empty from the read is turned down by the content form, so no separate
    // check is needed here.
    bool saved = saveKeyContentPasswordToOpenSSHPrivateKeyPasspharse(text, password, target, newPassphrase);
    OPENSSL_cleanse(text.data(), text.size());
    return saved;
}
