/*
 * Turns a whole buffer into AES-128-CBC data with a fill count and a key-check trailer, and back
 * again. The file functions read everything into memory, call encryptBytes or decryptBytes and
 * write the result in one atomic step, while the key test deciphers just the first block of the
 * trailer. All cipher work goes through cbc, and each call there starts a chain of its own, which
 * is why the trailer can be tested without the data before it. No state is kept between calls.
 */
#include "core/AESCrypt.h"

#include "platform/services/FileManager.h"
#include "platform/services/OpenSslHandles.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace {

using Key = std::array<unsigned char, AESCrypt::kBlockSize>;

// Two key texts that agree in their first 16 bytes give the same key, and the cut may fall inside
// a multi-byte character.
Key keyFromText(const std::string& text) {
    Key key{};
    std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
    return key;
}

// Runs AES-128-CBC without padding from a zero vector over whole blocks.
std::optional<std::vector<uint8_t>> cbc(const Key& key, const uint8_t* data, size_t length, bool encrypt) {
    // EVP_CipherUpdate takes its length as an int, hence the upper limit. A length that is not
    // whole blocks could not be finished with padding off.
    if (length % AESCrypt::kBlockSize != 0 || length > static_cast<size_t>(INT_MAX)) return std::nullopt;
    platform::EvpCipherCtx context(EVP_CIPHER_CTX_new());
    const unsigned char iv[AESCrypt::kBlockSize] = {};
    // Padding has to be off because out has exactly the size of the input: with padding on, the
    // final call would write one more block past its end when enciphering.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return std::nullopt;
    std::vector<uint8_t> out(length);
    int written = 0;
    // Empty input skips the update and yields an empty vector, which is a success and not a
    // failure.
    if (length > 0 && EVP_CipherUpdate(context.get(), out.data(), &written, data, static_cast<int>(length)) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &tail) != 1) return std::nullopt;
    if (static_cast<size_t>(written + tail) != length) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> trailer(const Key& key) {
    auto check = cbc(key, AESCrypt::kCheckBlock.data(), AESCrypt::kCheckBlock.size(), true);
    if (!check) return std::nullopt;
    // Grows the 16 enciphered bytes to 32; the added half is zero.
    check->resize(AESCrypt::kTrailerSize, 0);
    return check;
}

}  // namespace

std::optional<std::vector<uint8_t>> AESCrypt::encryptBytes(const std::vector<uint8_t>& plain,
                                                           const std::string& keyText) {
    const Key key = keyFromText(keyText);
    const size_t remainder = plain.size() % kChunkSize;
    // Rounds up to whole blocks. 300 bytes give remainder 44 and filled 304, so the result is 304
    // enciphered bytes, a count byte of 4 and the trailer, 337 in all. 256 bytes get no count
    // byte; 272 bytes get one holding 0.
    const size_t filled = (plain.size() + kBlockSize - 1) / kBlockSize * kBlockSize;
    std::vector<uint8_t> padded(plain);
    padded.resize(filled, 0);
    auto out = cbc(key, padded.data(), padded.size(), true);
    // Wiped before the result is tested, so the plain copy is cleared on failure too.
    OPENSSL_cleanse(padded.data(), padded.size());
    if (!out) return std::nullopt;
    if (remainder != 0) out->push_back(static_cast<uint8_t>(filled - plain.size()));
    auto check = trailer(key);
    if (!check) return std::nullopt;
    out->insert(out->end(), check->begin(), check->end());
    return out;
}

std::optional<std::vector<uint8_t>> AESCrypt::decryptBytes(const std::vector<uint8_t>& enciphered,
                                                           const std::string& keyText) {
    if (enciphered.size() < kTrailerSize) return std::nullopt;
    const size_t dataLength = enciphered.size() - kTrailerSize;
    // The data is whole chunks, or whole chunks and a last part of P + 1
    // bytes (P a multiple of 16 from 16 to 256, then the fill count).
    size_t blocks = dataLength;
    unsigned fill = 0;
    const size_t rest = dataLength % kChunkSize;
    if (rest != 0) {
        // A file of 337 bytes has 305 data bytes and rest 49, which is 3 blocks and the count
        // byte. A rest of 1 is valid as well: 250 plain bytes fill up to 256 and the count makes
        // 257. The second test refuses a count byte with no block before it.
        if (rest % kBlockSize != 1 || dataLength < kBlockSize + 1) return std::nullopt;
        blocks = dataLength - 1;
        fill = enciphered[blocks];
        // More than 15 fill bytes would fill a whole block: no file has that.
        if (fill >= kBlockSize) return std::nullopt;
    }
    auto out = cbc(keyFromText(keyText), enciphered.data(), blocks, false);
    if (!out) return std::nullopt;
    // Cannot wrap below zero: fill is nonzero only when at least one block of 16 bytes was
    // deciphered, and it is at most 15.
    out->resize(out->size() - fill);
    return out;
}

bool AESCrypt::AESEncrypyFileToFileWithKey(const std::string& source, const std::string& target,
                                           const std::string& keyText) {
    auto plain = platform::FileManager::readFile(source);
    if (!plain) return false;
    auto out = encryptBytes(*plain, keyText);
    OPENSSL_cleanse(plain->data(), plain->size());
    return out && platform::FileManager::writeAtomically(target, *out);
}

bool AESCrypt::AESDecrypyFileToFileWithKey(const std::string& source, const std::string& target,
                                           const std::string& keyText) {
    auto enciphered = platform::FileManager::readFile(source);
    if (!enciphered) return false;
    auto out = decryptBytes(*enciphered, keyText);
    if (!out) return false;
    // The outcome is kept in a variable so that the deciphered bytes can be wiped before
    // returning, whether or not the write succeeded.
    const bool written = platform::FileManager::writeAtomically(target, *out);
    OPENSSL_cleanse(out->data(), out->size());
    return written;
}

bool AESCrypt::AESKeyMatchFile(const std::string& keyText, const std::string& path) {
    auto bytes = platform::FileManager::readFile(path);
    if (!bytes || bytes->size() < kTrailerSize) return false;
    const size_t start = bytes->size() - kTrailerSize;
    // One block is enough, as the trailer was enciphered with its own zero vector. The zero half
    // after it is not examined.
    auto check = cbc(keyFromText(keyText), bytes->data() + start, kBlockSize, false);
    return check && std::equal(check->begin(), check->end(), kCheckBlock.begin());
}
