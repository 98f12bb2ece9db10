/*
 * Stretches a pass phrase and salt into key bytes by means of a deliberately slow Blowfish-based
 * hash. bcryptPbkdf hashes both inputs with SHA-512, then for each counter value XORs a chain of
 * bcryptHash results into one 32-byte block and scatters that block over the key. A change in byte
 * order or in the order of the steps yields a different key.
 */
#include "Common/ImportExportKey/BcryptPbkdf.h"

#include "Common/ImportExportKey/Blowfish.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace keykit {
namespace {

constexpr size_t kHashBytes = 32;

// One bcrypt hash of a SHA-512'd pass phrase and salt.
std::array<uint8_t, kHashBytes> bcryptHash(const uint8_t* sha2pass, const uint8_t* sha2salt) {
    // Exactly 32 characters are read; the terminating NUL stays out because kHashBytes is passed
    // as the length.
    static const char kMagic[] = "OxychromaticBlowfishSwatDynamite";
    Blowfish state;
    state.expandState(sha2salt, SHA512_DIGEST_LENGTH, sha2pass, SHA512_DIGEST_LENGTH);
    for (int i = 0; i < 64; ++i) {
        state.expand0State(sha2salt, SHA512_DIGEST_LENGTH);
        state.expand0State(sha2pass, SHA512_DIGEST_LENGTH);
    }
    uint32_t cdata[kHashBytes / 4];
    size_t j = 0;
    for (auto& word : cdata)
        word = Blowfish::streamToWord(reinterpret_cast<const uint8_t*>(kMagic), kHashBytes, j);
    for (int i = 0; i < 64; ++i) state.encryptWords(cdata, kHashBytes / 8);

    std::array<uint8_t, kHashBytes> out{};
    for (size_t i = 0; i < kHashBytes / 4; ++i) {
        // Words go out low byte first, although streamToWord read them high byte first: 0x11223344
        // becomes 44 33 22 11.
        out[4 * i + 3] = static_cast<uint8_t>(cdata[i] >> 24);
        out[4 * i + 2] = static_cast<uint8_t>(cdata[i] >> 16);
        out[4 * i + 1] = static_cast<uint8_t>(cdata[i] >> 8);
        out[4 * i + 0] = static_cast<uint8_t>(cdata[i]);
    }
    OPENSSL_cleanse(cdata, sizeof cdata);
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> bcryptPbkdf(std::string_view passphrase, const std::vector<uint8_t>& salt,
                                                uint32_t rounds, size_t keyLength) {
    if (rounds < 1 || salt.empty() || keyLength == 0 || keyLength > kHashBytes * kHashBytes) return std::nullopt;

    // stride is the number of blocks needed and amount the bytes taken from each: 48 bytes give
    // stride 2 and amount 24, so block 1 fills offsets 0, 2, ... 46 and block 2 fills 1, 3, ...
    // 47. A keyLength of 0 would make stride 0 and the next line divide by it.
    const size_t stride = (keyLength + kHashBytes - 1) / kHashBytes;
    size_t amount = (keyLength + stride - 1) / stride;
    std::vector<uint8_t> key(keyLength);

    uint8_t sha2pass[SHA512_DIGEST_LENGTH];
    SHA512(reinterpret_cast<const uint8_t*>(passphrase.data()), passphrase.size(), sha2pass);

    std::vector<uint8_t> countSalt(salt);
    countSalt.resize(salt.size() + 4);
    uint8_t sha2salt[SHA512_DIGEST_LENGTH];
    size_t remaining = keyLength;
    for (uint32_t count = 1; remaining > 0; ++count) {
        countSalt[salt.size() + 0] = static_cast<uint8_t>(count >> 24);
        countSalt[salt.size() + 1] = static_cast<uint8_t>(count >> 16);
        countSalt[salt.size() + 2] = static_cast<uint8_t>(count >> 8);
        countSalt[salt.size() + 3] = static_cast<uint8_t>(count);

        SHA512(countSalt.data(), countSalt.size(), sha2salt);
        auto tmp = bcryptHash(sha2pass, sha2salt);
        auto out = tmp;
        // Each further round hashes the previous result, not the running XOR, so tmp and out must
        // stay separate.
        for (uint32_t r = 1; r < rounds; ++r) {
            SHA512(tmp.data(), tmp.size(), sha2salt);
            tmp = bcryptHash(sha2pass, sha2salt);
            for (size_t i = 0; i < out.size(); ++i) out[i] ^= tmp[i];
        }

        // The output bytes are spread across the key so that every block of
        // rounds contributes to all of it.
        amount = std::min(amount, remaining);
        size_t i = 0;
        for (; i < amount; ++i) {
            size_t dest = i * stride + (count - 1);
            // For 97 bytes stride is 4 and amount 25, but block 2 would reach offset 97 at i = 24.
            // It stops there, and only the 24 bytes written are taken off remaining.
            if (dest >= keyLength) break;
            key[dest] = out[i];
        }
        remaining -= i;
        OPENSSL_cleanse(tmp.data(), tmp.size());
        OPENSSL_cleanse(out.data(), out.size());
    }
    OPENSSL_cleanse(sha2pass, sizeof sha2pass);
    OPENSSL_cleanse(sha2salt, sizeof sha2salt);
    return key;
}

}  // namespace keykit
