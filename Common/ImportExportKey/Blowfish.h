#pragma once
#include <cstddef>
#include <cstdint>

namespace keykit {

// A small Blowfish block cipher with the "expensive key schedule" steps that
// bcrypt_pbkdf needs. Kept here so that key handling does not depend on
// OpenSSL's legacy provider.
class Blowfish {
public:
    // Starts from the initial state (the digits of pi).
    Blowfish();

    // Mixes key into the P array, then re-keys P and S by encrypting with
    // data folded in (data may be empty: the plain Blowfish key schedule).
    void expandState(const uint8_t* data, size_t dataBytes, const uint8_t* key, size_t keyBytes);
    // The same without data: the standard key schedule for key.
    void expand0State(const uint8_t* key, size_t keyBytes);

    // Encrypts one 64-bit block given as two big-endian words, in place.
    void encipher(uint32_t& left, uint32_t& right) const;
    // Encrypts blocks of two words each (ECB), in place.
    void encryptWords(uint32_t* words, size_t blocks) const;

    // Reads the next 32-bit big-endian word of data, wrapping round at its end.
    static uint32_t streamToWord(const uint8_t* data, size_t dataBytes, size_t& current);

private:
    uint32_t f(uint32_t x) const;

    uint32_t p_[18];
    uint32_t s_[4][256];
};

}  // namespace keykit
