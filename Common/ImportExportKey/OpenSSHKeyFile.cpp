#include "Common/ImportExportKey/OpenSSHKeyFile.h"

#include "Common/ImportExportKey/BcryptPbkdf.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace keykit {
namespace {

constexpr char kMagic[] = "openssh-key-v1";  // followed by its NUL on the wire
constexpr uint32_t kWriteRounds = 16;
// Each bcrypt round costs about 10 ms here (ssh-keygen writes 16): a file may
// ask for at most kMaxRounds, so that opening a hostile one stays a matter of
// seconds.
constexpr uint32_t kMaxRounds = 256;

struct KeyCipher {
    const char* name;
    const EVP_CIPHER* (*evp)();
    size_t keyLength;
    size_t ivLength;
    size_t blockSize;
};

const KeyCipher kCiphers[] = {
    {"aes128-ctr", &EVP_aes_128_ctr, 16, 16, 16}, {"aes192-ctr", &EVP_aes_192_ctr, 24, 16, 16},
    {"aes256-ctr", &EVP_aes_256_ctr, 32, 16, 16}, {"aes128-cbc", &EVP_aes_128_cbc, 16, 16, 16},
    {"aes192-cbc", &EVP_aes_192_cbc, 24, 16, 16}, {"aes256-cbc", &EVP_aes_256_cbc, 32, 16, 16},
};

const KeyCipher* findCipher(const std::string& name) {
    for (const auto& cipher : kCiphers)
        if (name == cipher.name) return &cipher;
    return nullptr;
}

bool runCipher(const KeyCipher& cipher, bool encrypt, const Bytes& keyIv, Bytes& data) {
    platform::EvpCipherCtx ctx(EVP_CIPHER_CTX_new());
    int outLen = 0, finalLen = 0;
    return ctx &&
           EVP_CipherInit_ex(ctx.get(), cipher.evp(), nullptr, keyIv.data(), keyIv.data() + cipher.keyLength,
                             encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_CipherUpdate(ctx.get(), data.data(), &outLen, data.data(), static_cast<int>(data.size())) == 1 &&
           EVP_CipherFinal_ex(ctx.get(), data.data() + outLen, &finalLen) == 1;
}

std::optional<Bytes> bodyOf(std::string_view text) {
    size_t begin = text.find(OpenSSHKeyFile::kBeginMarker);
    if (begin == std::string_view::npos) return std::nullopt;
    begin += OpenSSHKeyFile::kBeginMarker.size();
    size_t end = text.find(OpenSSHKeyFile::kEndMarker, begin);
    if (end == std::string_view::npos) return std::nullopt;
    return base64Decode(text.substr(begin, end - begin));
}

void cleanse(Bytes& b) { OPENSSL_cleanse(b.data(), b.size()); }

platform::EvpPkey readPrivateKey(SSHWireReader& r, const std::string& publicType, std::string& error) {
    auto type = r.text();
    if (!type || *type != publicType) {
        error = "Private key type does not match public key";
        return {};
    }
    if (*type == "ssh-rsa") {
        platform::Bignum n(r.mpint()), e(r.mpint()), d(r.mpint()), iqmp(r.mpint()), p(r.mpint()), q(r.mpint());
        if (!q) {
            error = "Invalid key data";
            return {};
        }
        return KeyMaterial::rsa(n.get(), e.get(), d.get(), p.get(), q.get(), error);
    }
    if (*type == "ssh-dss") {
        platform::Bignum p(r.mpint()), q(r.mpint()), g(r.mpint()), y(r.mpint()), x(r.mpint());
        return KeyMaterial::dsa(p.get(), q.get(), g.get(), y.get(), x.get(), error);
    }
    if (type->rfind("ecdsa-sha2-", 0) == 0) {
        auto curve = r.text();
        auto point = r.string();
        platform::Bignum d(r.mpint());
        if (!curve || !point || *type != "ecdsa-sha2-" + *curve) {
            error = "Invalid key data";
            return {};
        }
        return KeyMaterial::ec(*curve, *point, d.get(), error);
    }
    if (*type == "ssh-ed25519") {
        auto publicKey = r.string();
        auto secret = r.string();  // seed followed by the public key
        if (!publicKey || !secret || publicKey->size() != 32 || secret->size() != 64) {
            error = "Invalid key data";
            return {};
        }
        Bytes seed(secret->begin(), secret->begin() + 32);
        auto key = KeyMaterial::ed25519(seed, *publicKey, error);
        cleanse(seed);
        cleanse(*secret);
        return key;
    }
    error = "Unsupported key type: " + *type;
    return {};
}

}  // namespace

bool OpenSSHKeyFile::isOpenSSHFormat(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text.substr(start, kBeginMarker.size()) == kBeginMarker;
}

OpenSSHKeyFile::Status OpenSSHKeyFile::load(std::string_view text, std::string_view passphrase, platform::EvpPkey& key,
                                            std::string& comment, std::string& error) {
    auto blob = bodyOf(text);
    if (!blob || blob->size() < sizeof kMagic || std::memcmp(blob->data(), kMagic, sizeof kMagic) != 0) {
        error = "Malformed OpenSSH key file";
        return Status::Invalid;
    }
    Bytes body(blob->begin() + sizeof kMagic, blob->end());
    SSHWireReader r(body);
    auto cipherName = r.text();
    auto kdfName = r.text();
    auto kdfOptions = r.string();
    auto count = r.u32();
    auto publicBlob = r.string();
    auto privateSection = r.string();
    if (!cipherName || !kdfName || !kdfOptions || !count || *count != 1 || !publicBlob || !privateSection) {
        error = "Malformed OpenSSH key file";
        return Status::Invalid;
    }
    SSHWireReader pub(*publicBlob);
    auto publicType = pub.text();
    if (!publicType) {
        error = "Malformed OpenSSH key file";
        return Status::Invalid;
    }

    size_t blockSize = 8;
    if (*cipherName != "none") {
        const KeyCipher* cipher = findCipher(*cipherName);
        if (!cipher) {
            error = "Unsupported cipher: " + *cipherName;
            return Status::Invalid;
        }
        if (*kdfName != "bcrypt") {
            error = "Unsupported key derivation: " + *kdfName;
            return Status::Invalid;
        }
        // Told as encrypted with the same words as a PEM key, so callers treat both alike.
        if (passphrase.empty()) {
            error = "PEM is encrypted.";
            return Status::NeedsPassphrase;
        }
        SSHWireReader options(*kdfOptions);
        auto salt = options.string();
        auto rounds = options.u32();
        if (!salt || !rounds || *rounds == 0 || salt->empty()) {
            error = "Unsupported key derivation options";
            return Status::Invalid;
        }
        if (*rounds > kMaxRounds) {
            error = "Unsupported key derivation options: " + std::to_string(*rounds) + " rounds, at most " +
                    std::to_string(kMaxRounds) + " are supported";
            return Status::Invalid;
        }
        blockSize = cipher->blockSize;
        if (privateSection->size() % blockSize) {
            error = "Malformed OpenSSH key file";
            return Status::Invalid;
        }
        auto keyIv = bcryptPbkdf(passphrase, *salt, *rounds, cipher->keyLength + cipher->ivLength);
        bool ok = keyIv && runCipher(*cipher, false, *keyIv, *privateSection);
        if (keyIv) cleanse(*keyIv);
        if (!ok) {
            error = "Decryption failed";
            return Status::Invalid;
        }
    } else if (*kdfName != "none") {
        error = "Malformed OpenSSH key file";
        return Status::Invalid;
    }

    SSHWireReader priv(*privateSection);
    auto check1 = priv.u32();
    auto check2 = priv.u32();
    if (!check1 || !check2 || *check1 != *check2) {
        cleanse(*privateSection);
        error = *cipherName == "none" ? "Malformed OpenSSH key file" : "Wrong passphrase";
        return *cipherName == "none" ? Status::Invalid : Status::WrongPassphrase;
    }
    key = readPrivateKey(priv, *publicType, error);
    auto keyComment = priv.text();
    // Padding is 1, 2, 3, ... up to the block size.
    bool padOk = keyComment && priv.remaining() < blockSize;
    for (uint8_t i = 1; padOk && !priv.atEnd(); ++i) padOk = priv.raw(1).value_or(Bytes{0})[0] == i;
    cleanse(*privateSection);
    if (!key) return Status::Invalid;
    if (!padOk) {
        key.reset();
        error = "Malformed OpenSSH key file";
        return Status::Invalid;
    }
    comment = *keyComment;
    return Status::Loaded;
}

std::optional<std::string> OpenSSHKeyFile::writeEd25519(EVP_PKEY* key, const std::string& comment,
                                                        std::string_view passphrase) {
    Bytes publicKey, seed;
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519 || !KeyMaterial::ed25519Parts(key, publicKey, seed))
        return std::nullopt;

    SSHWireWriter publicBlob;
    publicBlob.string("ssh-ed25519");
    publicBlob.string(publicKey);

    const KeyCipher* cipher = passphrase.empty() ? nullptr : findCipher("aes256-ctr");
    const size_t blockSize = cipher ? cipher->blockSize : 8;
    uint8_t check[4];
    if (RAND_bytes(check, sizeof check) != 1) {
        cleanse(seed);
        return std::nullopt;
    }
    SSHWireWriter priv;
    priv.raw(check, 4);
    priv.raw(check, 4);
    priv.string("ssh-ed25519");
    priv.string(publicKey);
    Bytes secret(seed);
    secret.insert(secret.end(), publicKey.begin(), publicKey.end());
    priv.string(secret);
    cleanse(secret);
    cleanse(seed);
    priv.string(comment);
    for (uint8_t pad = 1; priv.bytes().size() % blockSize; ++pad) priv.bytes().push_back(pad);

    SSHWireWriter kdfOptions;
    if (cipher) {
        Bytes salt(16);
        if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
            cleanse(priv.bytes());
            return std::nullopt;
        }
        auto keyIv = bcryptPbkdf(passphrase, salt, kWriteRounds, cipher->keyLength + cipher->ivLength);
        bool ok = keyIv && runCipher(*cipher, true, *keyIv, priv.bytes());
        if (keyIv) cleanse(*keyIv);
        if (!ok) {
            cleanse(priv.bytes());
            return std::nullopt;
        }
        kdfOptions.string(salt);
        kdfOptions.u32(kWriteRounds);
    }

    SSHWireWriter file;
    file.raw(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
    file.string(cipher ? cipher->name : "none");
    file.string(cipher ? "bcrypt" : "none");
    file.string(kdfOptions.bytes());
    file.u32(1);
    file.string(publicBlob.bytes());
    file.string(priv.bytes());
    cleanse(priv.bytes());

    std::string text(kBeginMarker);
    text += '\n';
    text += base64Encode(file.bytes(), 70);
    text += '\n';
    text += kEndMarker;
    text += '\n';
    if (!cipher) cleanse(file.bytes());
    return text;
}

}  // namespace keykit
