#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text forms of the older stores: Base64 of a text's UTF-8 bytes, and
// secrets DES-enciphered under the build's key text and kept as Base64.
class CStoreText {
public:
    // Base64 broken into lines of 64 characters joined by CR LF.
    static std::string lineBase64(const std::string& text);
    // Base64 without line breaks.
    static std::string oneLineBase64(const std::string& text);
    // A Base64 text read past every character outside the alphabet; absent
    // when the bytes are no UTF-8.
    static std::optional<std::string> textFromBase64(const std::string& base64);

    // The secret's bytes enciphered, as one-line Base64; absent when the
    // cipher is unavailable.
    static std::optional<std::string> encipherSecret(const std::string& secret);
    // Enciphered bytes back to the secret; absent when they do not decipher
    // or are no UTF-8.
    static std::optional<std::string> decipherSecret(const std::vector<uint8_t>& cipher);
    // How many enciphered secrets of this process did not decipher: a store
    // whose secrets were written under another key text must not be deleted
    // once converted, or its secrets are lost for good.
    static uint64_t decipherFailureCount();
    // That count, held by the current owner.
    struct DecipherFailures;
};
