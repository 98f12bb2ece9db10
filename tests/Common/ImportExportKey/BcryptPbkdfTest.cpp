/*
 * Tests the key derivation and key file code from the bottom up: the Blowfish cipher against fixed
 * vectors, the bcrypt-based derivation for refusals and repeatability, and an Ed25519 key written
 * as OpenSSH text and loaded again. The tests share no state.
 */
#include "Common/ImportExportKey/BcryptPbkdf.h"
#include "Common/ImportExportKey/Blowfish.h"
#include "Common/ImportExportKey/OpenSSHKeyFile.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace {

TEST(BlowfishTest, KnownVectors) {
    struct Vector {
        uint64_t key, plain, cipher;
    };
    const Vector vectors[] = {
        {0x0000000000000000ull, 0x0000000000000000ull, 0x4EF997456198DD78ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull},
        {0x0123456789ABCDEFull, 0x1111111111111111ull, 0x61F9C3802281B096ull},
    };
    for (const auto& v : vectors) {
        uint8_t key[8];
        // Takes the key bytes from the most significant down: 0x0123456789ABCDEF becomes 01, 23
        // and so on to EF.
        for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(v.key >> (56 - 8 * i));
        // A new cipher for each vector, since expanding a key alters the state that the next
        // expansion would start from.
        keykit::Blowfish bf;
        bf.expand0State(key, sizeof key);
        uint32_t l = static_cast<uint32_t>(v.plain >> 32), r = static_cast<uint32_t>(v.plain);
        bf.encipher(l, r);
        EXPECT_EQ((uint64_t(l) << 32) | r, v.cipher);
    }
}

TEST(BcryptPbkdfTest, RefusesDegenerateInput) {
    const std::vector<uint8_t> salt(16, 1);
    EXPECT_FALSE(keykit::bcryptPbkdf("pw", {}, 16, 48));
    EXPECT_FALSE(keykit::bcryptPbkdf("pw", salt, 0, 48));
    EXPECT_FALSE(keykit::bcryptPbkdf("pw", salt, 16, 0));
    auto a = keykit::bcryptPbkdf("pw", salt, 2, 48);
    auto b = keykit::bcryptPbkdf("pw", salt, 2, 48);
    auto c = keykit::bcryptPbkdf("px", salt, 2, 48);
    // Stops here if a derivation gave nothing, because the comparisons below dereference the
    // results.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
}

TEST(OpenSSHKeyFileTest, WrittenEd25519KeyReadsBackOnlyWithItsPassphrase) {
    uint8_t seed[32];
    // The largest value is 31 * 7 = 217, so no byte wraps, and the fixed seed gives the same key
    // on each run.
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i * 7);
    platform::EvpPkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed));
    ASSERT_TRUE(key);
    for (const std::string pass : {"", "pass phrase"}) {
        SCOPED_TRACE(pass);
        auto text = keykit::OpenSSHKeyFile::writeEd25519(key.get(), "a comment", pass);
        ASSERT_TRUE(text);
        platform::EvpPkey loaded;
        std::string comment, error;
        using Status = keykit::OpenSSHKeyFile::Status;
        // With an empty passphrase the first of these loads would be the successful one checked
        // below, so the refusals apply to the other case.
        if (!pass.empty()) {
            EXPECT_EQ(keykit::OpenSSHKeyFile::load(*text, "", loaded, comment, error), Status::NeedsPassphrase);
            EXPECT_EQ(keykit::OpenSSHKeyFile::load(*text, "other", loaded, comment, error), Status::WrongPassphrase);
        }
        ASSERT_EQ(keykit::OpenSSHKeyFile::load(*text, pass, loaded, comment, error), Status::Loaded) << error;
        EXPECT_EQ(comment, "a comment");
        // Compared with 1 exactly, because EVP_PKEY_eq also returns negative values, for instance
        // for keys of different types.
        EXPECT_EQ(EVP_PKEY_eq(loaded.get(), key.get()), 1);
    }
}

}  // namespace
