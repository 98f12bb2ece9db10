/*
 * Enciphers and deciphers byte strings with DES and carries the result to and from Base64 text.
 * Both directions go through runCipher, which takes the cipher from one process-wide DesCipher and
 * cuts the key out of the key text it is handed. The encrypt and decrypt methods do not look up
 * the configured key text themselves, so a caller passes it in, for example from keyText. Failures
 * come back as an absent value, not as an exception or an empty result.
 */
#include "core/DES_Crypt.h"
#include "platform/services/TextUtils.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/OwnedSetting.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <memory>
#include <mutex>

#ifndef QUILL_DES_KEY_TEXT
#error "QUILL_DES_KEY_TEXT must be supplied by the build configuration"
#endif

namespace {

// OpenSSL 3 keeps DES in its legacy provider. It is loaded into a library
// context of our own, so the default context that TLS and SSH use stays as
// it is.
class DesCipher {
public:
    // Once a provider is loaded by name, OpenSSL no longer adds the default one by itself, so both
    // are named. A failure at any step leaves cipher_ null.
    DesCipher() {
        context_ = OSSL_LIB_CTX_new();
        if (!context_) return;
        legacy_ = OSSL_PROVIDER_load(context_, "legacy");
        default_ = OSSL_PROVIDER_load(context_, "default");
        if (legacy_ && default_) cipher_ = EVP_CIPHER_fetch(context_, "DES-ECB", nullptr);
    }
    // The cipher goes before the providers and they before the context, because each depends on
    // the one released after it.
    ~DesCipher() {
        EVP_CIPHER_free(cipher_);
        if (default_) OSSL_PROVIDER_unload(default_);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        OSSL_LIB_CTX_free(context_);
    }
    // The raw handles have one owner; a copy would free them a second time.
    DesCipher(const DesCipher&) = delete;
    DesCipher& operator=(const DesCipher&) = delete;

    const EVP_CIPHER* cipher() const { return cipher_; }

private:
    OSSL_LIB_CTX* context_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
    EVP_CIPHER* cipher_ = nullptr;
};

// A failed setup is kept as well: every later call then returns null without a new attempt.
const EVP_CIPHER* desCipher() {
    // Made once for the process, read-only after: a library context of its
    // own with the providers that have DES, the same for every owner.
    static const DesCipher cipher;
    return cipher.cipher();
}

std::array<unsigned char, 8> desKey(const std::string& keyText) {
    std::array<unsigned char, 8> key{};
    for (size_t i = 0; i < key.size() && i < keyText.size(); ++i) key[i] = static_cast<unsigned char>(keyText[i]);
    return key;
}

std::optional<std::vector<uint8_t>> runCipher(const std::vector<uint8_t>& data, const std::string& keyText,
                                              bool encrypt) {
    const EVP_CIPHER* cipher = desCipher();
    if (!cipher) return std::nullopt;
    // EVP counts in int. The margin of 16 keeps both the input length and written + last, with its
    // padding block, within that range.
    if (data.size() > static_cast<size_t>(INT32_MAX) - 16) return std::nullopt;
    platform::EvpCipherCtx context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    auto key = desKey(keyText);
    if (EVP_CipherInit_ex2(context.get(), cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    // Padding adds 1 to 8 bytes, so one spare block is enough: 5 bytes become 8, and 8 become 16.
    std::vector<uint8_t> out(data.size() + 8);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1)
        return std::nullopt;
    // Encrypting, this writes the padded last block; decrypting, it checks and strips the padding,
    // so wrong padding is reported here.
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(written + last));
    return out;
}

bool isSkipped(unsigned char c) {
    return c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<std::vector<uint8_t>> DES_Crypt::DESEncryptWithKey(const std::vector<uint8_t>& data,
                                                                 const std::string& keyText) {
    return runCipher(data, keyText, true);
}

std::optional<std::vector<uint8_t>> DES_Crypt::DESDecryptWithKey(const std::vector<uint8_t>& data,
                                                                 const std::string& keyText) {
    // Padding makes even empty input one block of 8, so no enciphered value is empty.
    if (data.empty() || data.size() % 8 != 0) return std::nullopt;
    return runCipher(data, keyText, false);
}

std::string DES_Crypt::base64EncodedStringFrom(const std::vector<uint8_t>& data) {
    return platform::TextUtils::base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Collects 6 bits per character and writes three bytes for every four: "TWFu" gathers 0x4D616E and
// gives 4D 61 6E.
std::optional<std::vector<uint8_t>> DES_Crypt::dataWithBase64EncodedString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text->size() / 4 * 3 + 3);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : *text) {
        if (isSkipped(c)) continue;
        int value = platform::TextUtils::base64Value(c);
        if (value < 0) return std::nullopt;
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A lone character has 6 bits, too few for a byte. Two have 12, of which the low 4 are dropped
    // ("TQ" is 0x4D0, giving 4D); three have 18, of which the low 2 are dropped.
    if (count == 1) return std::nullopt;
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(group >> 10));
        out.push_back(static_cast<uint8_t>(group >> 2));
    }
    return out;
}

std::string DES_Crypt::buildKeyText() {
    return QUILL_DES_KEY_TEXT;
}

// A type of its own, because the shared instance is looked up by type: keyText and setKeyText must
// name the same one.
struct DES_Crypt::KeyTextSetting : platform::OwnedSetting<std::optional<std::string>> {};

std::string DES_Crypt::keyText() {
    return platform::InstanceOwner::shared<KeyTextSetting>()->get().value_or(buildKeyText());
}

void DES_Crypt::setKeyText(std::optional<std::string> text) {
    platform::InstanceOwner::shared<KeyTextSetting>()->set(std::move(text));
}
