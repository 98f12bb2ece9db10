#include "Common/ImportExportKey/PuTTYKeyFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <charconv>
#include <memory>
#include <vector>

namespace keykit {
namespace {

// Body lines of a real key are a few dozen at most; this bounds hostile files.
constexpr unsigned kMaxLines = 4096;

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Reads "Name: value" and answers value when the name matches.
bool field(LineReader& lines, std::string_view name, std::string& value) {
    std::string_view line;
    if (!lines.next(line)) return false;
    if (line.size() < name.size() + 2 || line.substr(0, name.size()) != name ||
        line.substr(name.size(), 2) != ": ")
        return false;
    value = std::string(line.substr(name.size() + 2));
    return true;
}

bool base64Lines(LineReader& lines, std::string_view name, Bytes& out) {
    std::string countText;
    if (!field(lines, name, countText)) return false;
    unsigned count = 0;
    auto [ptr, ec] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (ec != std::errc() || ptr != countText.data() + countText.size() || count > kMaxLines) return false;
    std::string body;
    for (unsigned i = 0; i < count; ++i) {
        std::string_view line;
        if (!lines.next(line)) return false;
        body.append(line);
    }
    auto decoded = base64Decode(body);
    if (!decoded) return false;
    out = std::move(*decoded);
    return true;
}

bool hexDecode(std::string_view hex, Bytes& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
        if (ec != std::errc() || ptr != hex.data() + i + 2) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

Bytes sha1Of(const std::vector<std::string_view>& parts) {
    Bytes digest(SHA_DIGEST_LENGTH);
    platform::EvpMdCtx ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) == 1;
    for (auto part : parts) ok = ok && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr) == 1;
    if (!ok) digest.clear();
    return digest;
}

bool decryptPrivate(Bytes& blob, std::string_view passphrase) {
    if (blob.empty() || blob.size() % 16) return false;
    using namespace std::string_view_literals;
    Bytes key = sha1Of({"\0\0\0\0"sv, passphrase});
    Bytes second = sha1Of({"\0\0\0\1"sv, passphrase});
    key.insert(key.end(), second.begin(), second.end());
    key.resize(32);
    OPENSSL_cleanse(second.data(), second.size());
    uint8_t iv[16] = {};
    platform::EvpCipherCtx ctx(EVP_CIPHER_CTX_new());
    int outLen = 0, finalLen = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
              EVP_DecryptUpdate(ctx.get(), blob.data(), &outLen, blob.data(), static_cast<int>(blob.size())) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), blob.data() + outLen, &finalLen) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    return ok;
}

platform::EvpPkey buildKey(const std::string& algorithm, const Bytes& publicBlob, const Bytes& privateBlob,
                 std::string& error) {
    SSHWireReader pub(publicBlob), priv(privateBlob);
    auto type = pub.text();
    if (!type || *type != algorithm) {
        error = "Public key type does not match the file header";
        return {};
    }
    if (algorithm == "ssh-rsa") {
        platform::Bignum e(pub.mpint()), n(pub.mpint());
        platform::Bignum d(priv.mpint()), p(priv.mpint()), q(priv.mpint()), iqmp(priv.mpint());
        if (!iqmp) {
            error = "Invalid key data";
            return {};
        }
        return KeyMaterial::rsa(n.get(), e.get(), d.get(), p.get(), q.get(), error);
    }
    if (algorithm == "ssh-dss") {
        platform::Bignum p(pub.mpint()), q(pub.mpint()), g(pub.mpint()), y(pub.mpint());
        platform::Bignum x(priv.mpint());
        return KeyMaterial::dsa(p.get(), q.get(), g.get(), y.get(), x.get(), error);
    }
    if (algorithm.rfind("ecdsa-sha2-", 0) == 0) {
        auto curve = pub.text();
        auto point = pub.string();
        platform::Bignum d(priv.mpint());
        if (!curve || !point || algorithm != "ecdsa-sha2-" + *curve) {
            error = "Invalid key data";
            return {};
        }
        return KeyMaterial::ec(*curve, *point, d.get(), error);
    }
    if (algorithm == "ssh-ed25519") {
        auto publicKey = pub.string();
        auto seed = priv.string();
        if (!publicKey || !seed || publicKey->size() != 32) {
            error = "Invalid key data";
            return {};
        }
        // Stored as an mpint: a sign byte may lead and leading zeros may be gone.
        while (seed->size() > 32 && seed->front() == 0) seed->erase(seed->begin());
        if (seed->size() < 32) seed->insert(seed->begin(), 32 - seed->size(), 0);
        auto key = KeyMaterial::ed25519(*seed, *publicKey, error);
        OPENSSL_cleanse(seed->data(), seed->size());
        return key;
    }
    error = "Unsupported key algorithm: " + algorithm;
    return {};
}

}  // namespace

platform::EvpPkey PuTTYKeyFile::load(std::string_view text, std::string_view passphrase, std::string& comment,
                           std::string& error) {
    LineReader lines(text);
    std::string algorithm, encryption, macHex;
    Bytes publicBlob, privateBlob, mac;
    if (!field(lines, kHeader, algorithm)) {
        error = "Not a PuTTY key file of version 2";
        return {};
    }
    if (!field(lines, "Encryption", encryption) || !field(lines, "Comment", comment) ||
        !base64Lines(lines, "Public-Lines", publicBlob) || !base64Lines(lines, "Private-Lines", privateBlob) ||
        !field(lines, "Private-MAC", macHex) || !hexDecode(macHex, mac)) {
        error = "Malformed PuTTY key file";
        return {};
    }

    const bool encrypted = encryption == "aes256-cbc";
    if (!encrypted && encryption != "none") {
        error = "Unsupported encryption: " + encryption;
        return {};
    }
    std::string_view usedPassphrase = encrypted ? passphrase : std::string_view();
    if (encrypted && !decryptPrivate(privateBlob, usedPassphrase)) {
        OPENSSL_cleanse(privateBlob.data(), privateBlob.size());
        error = "Malformed PuTTY key file";
        return {};
    }

    // The MAC covers every field, so a wrong pass phrase and a tampered file
    // are both caught here, before the key is parsed.
    SSHWireWriter macData;
    macData.string(algorithm);
    macData.string(encryption);
    macData.string(comment);
    macData.string(publicBlob);
    macData.string(privateBlob);
    Bytes macKey = sha1Of({"putty-private-key-file-mac-key", usedPassphrase});
    uint8_t calculated[EVP_MAX_MD_SIZE];
    unsigned calculatedLen = 0;
    bool macOk = HMAC(EVP_sha1(), macKey.data(), static_cast<int>(macKey.size()), macData.bytes().data(),
                      macData.bytes().size(), calculated, &calculatedLen) != nullptr &&
                 calculatedLen == mac.size() && CRYPTO_memcmp(calculated, mac.data(), mac.size()) == 0;
    OPENSSL_cleanse(macKey.data(), macKey.size());
    OPENSSL_cleanse(macData.bytes().data(), macData.bytes().size());
    if (!macOk) {
        OPENSSL_cleanse(privateBlob.data(), privateBlob.size());
        error = std::string(kMacMismatch);
        return {};
    }

    auto key = buildKey(algorithm, publicBlob, privateBlob, error);
    OPENSSL_cleanse(privateBlob.data(), privateBlob.size());
    return key;
}

}  // namespace keykit
