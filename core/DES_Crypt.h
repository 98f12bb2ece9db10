#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// DES in ECB mode with PKCS#7 padding, and the Base64 text the enciphered
// bytes are stored as. The key is the first 8 bytes of a key text's UTF-8
// form (zero bytes fill a shorter text). Used for the passcode, the lock flag
// and the passwords of the older stores. All operations may run on any thread.
class DES_Crypt {
public:
    // The enciphered bytes: the input length rounded up to the next multiple
    // of 8 (a whole block of padding when it already is one). Absent when the
    // cipher is unavailable.
    static std::optional<std::vector<uint8_t>> DESEncryptWithKey(const std::vector<uint8_t>& data,
                                                                 const std::string& keyText);
    // The deciphered bytes without their padding; absent when the length is
    // no multiple of 8 or the padding is wrong.
    static std::optional<std::vector<uint8_t>> DESDecryptWithKey(const std::vector<uint8_t>& data,
                                                                 const std::string& keyText);

    // Base64 with the standard alphabet, "=" padding and no line breaks; the
    // empty text for no bytes.
    static std::string base64EncodedStringFrom(const std::vector<uint8_t>& data);
    // Whitespace and "=" are skipped wherever they stand. Absent for an absent
    // text, any other character outside the alphabet, or a single character
    // left over at the end.
    static std::optional<std::vector<uint8_t>> dataWithBase64EncodedString(const std::optional<std::string>& text);

    // The key text for the stored secrets: the value the build was configured
    // with, unless a different one was set at run time. Existing values stay
    // readable only under the text they were written with.
    static std::string keyText();
    // Sets the key text at run time (a setting of the current owner); absent
    // goes back to the build's value.
    struct KeyTextSetting;
    static void setKeyText(std::optional<std::string> text);
    static std::string buildKeyText();
};
