/*
 * Loads a private key from text, holds it as an OpenSSL key and writes it back as text for
 * OpenSSH. The password has to be set before loading an encrypted key and before a protected
 * write, since both take it from password_. Each load first drops the held key and the last error,
 * so a load that fails leaves no key behind. The comment kept from a load is used only when an
 * ed25519 key is written.
 */
#include "Common/ImportExportKey/SSHKeyKit.h"

#include "Common/ImportExportKey/OpenSSHKeyFile.h"
#include "Common/ImportExportKey/PuTTYKeyFile.h"
#include "platform/services/FileManager.h"
#include "platform/services/OpenSslHandles.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxKeyFileBytes = 1 << 20;

// What OpenSSL's pass-phrase callback sees: the password to answer (none
// means refuse) and whether a password was asked for at all.
struct PassphraseRequest {
    const std::string* password = nullptr;
    // OpenSSL calls the callback only when it meets encrypted PEM, so this flag tells an encrypted
    // key from text that is no key at all.
    bool asked = false;
};

// Copies the password without a terminating zero and answers its length; -1 makes OpenSSL give up
// the read. A password longer than buf is refused, not cut, because a shortened one would derive
// another key. The flag is set before any refusal, as the caller needs it then.
int answerPassphrase(char* buf, int size, int /*rwflag*/, void* userdata) {
    auto* request = static_cast<PassphraseRequest*>(userdata);
    request->asked = true;
    if (!request->password || request->password->empty()) return -1;
    if (request->password->size() > static_cast<size_t>(size)) return -1;
    std::memcpy(buf, request->password->data(), request->password->size());
    return static_cast<int>(request->password->size());
}

}  // namespace

SSHKeyKit::SSHKeyKit() {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS,
                        nullptr);
}

SSHKeyKit::~SSHKeyKit() { OPENSSL_cleanse(password_.data(), password_.size()); }

std::string SSHKeyKit::readTextFile(const std::string& path) {
    auto bytes = platform::FileManager::readFile(path, kMaxKeyFileBytes);
    if (!bytes) return {};
    std::string text(bytes->begin(), bytes->end());
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return text;
}

bool SSHKeyKit::saveText(const std::string& text, const std::string& path) {
    if (path.empty()) return false;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bool saved = platform::FileManager::createFileAtomically(path, bytes, 0600);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return saved;
}

void SSHKeyKit::setPassword(std::string_view password) {
    // Wiped before the assignment, which may free the old buffer or, for a shorter password, leave
    // the old one's tail in it.
    OPENSSL_cleanse(password_.data(), password_.size());
    password_.assign(password);
}

bool SSHKeyKit::loadOpenSSHKey(std::string_view text) {
    key_.reset();
    lastError_.clear();
    if (keykit::OpenSSHKeyFile::isOpenSSHFormat(text)) {
        platform::EvpPkey key;
        auto status = keykit::OpenSSHKeyFile::load(text, password_, key, comment_, lastError_);
        if (status != keykit::OpenSSHKeyFile::Status::Loaded) return false;
        key_ = std::move(key);
        return true;
    }

    platform::Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        lastError_ = "Out of memory";
        return false;
    }
    PassphraseRequest request{&password_, false};
    // Errors left in this thread's queue by earlier calls could otherwise end up in the message
    // built from ERR_peek_last_error below.
    ERR_clear_error();
    EVP_PKEY* raw = PEM_read_bio_PrivateKey(bio.get(), nullptr, &answerPassphrase, &request);
    if (raw) {
        key_.reset(raw);
        // This path yields no comment, so one from an earlier load must not pass to this key.
        comment_.clear();
        ERR_clear_error();
        return true;
    }
    if (request.asked && password_.empty()) {
        lastError_ = std::string(kPemEncrypted);
    } else if (request.asked) {
        lastError_ = "PEM could not be decrypted: wrong passphrase";
    } else {
        unsigned long code = ERR_peek_last_error();
        char buf[256] = "not a private key";
        if (code) ERR_error_string_n(code, buf, sizeof buf);
        lastError_ = std::string("Could not read PEM key: ") + buf;
    }
    ERR_clear_error();
    return false;
}

bool SSHKeyKit::loadPuTTYKey(std::string_view text) {
    key_.reset();
    lastError_.clear();
    key_ = keykit::PuTTYKeyFile::load(text, password_, comment_, lastError_);
    ERR_clear_error();
    return key_ != nullptr;
}

std::optional<std::string> SSHKeyKit::openSSHPrivateKeyText(bool protect) {
    if (!key_) {
        lastError_ = "No key loaded";
        return std::nullopt;
    }
    // Refused before anything is written, so a protected request does not fall through to
    // unencrypted output.
    if (protect && password_.empty()) {
        lastError_ = "No passphrase to protect the key with";
        return std::nullopt;
    }
    const std::string_view passphrase = protect ? std::string_view(password_) : std::string_view();

    if (EVP_PKEY_get_id(key_.get()) == EVP_PKEY_ED25519) {
        // ed25519 has no traditional PEM form; libssh2 reads it in OpenSSH's own format.
        auto text = keykit::OpenSSHKeyFile::writeEd25519(key_.get(), comment_, passphrase);
        if (!text) lastError_ = "Could not write the key";
        return text;
    }

    platform::Bio bio(BIO_new(BIO_s_secmem()));
    const EVP_CIPHER* cipher = protect ? EVP_aes_256_cbc() : nullptr;
    auto* pass = protect ? reinterpret_cast<unsigned char*>(password_.data()) : nullptr;
    // A null cipher writes plain PEM. With a cipher the password is known to be non-empty here, so
    // OpenSSL has no reason to ask for one through its default callback.
    if (!bio || PEM_write_bio_PrivateKey_traditional(bio.get(), key_.get(), cipher, pass,
                                                     protect ? static_cast<int>(password_.size()) : 0, nullptr,
                                                     nullptr) != 1) {
        ERR_clear_error();
        lastError_ = "Could not write the key";
        return std::nullopt;
    }
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0 || !data) {
        lastError_ = "Could not write the key";
        return std::nullopt;
    }
    return std::string(data, static_cast<size_t>(length));
}
