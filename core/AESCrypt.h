#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Enciphers and deciphers whole files with AES-128 in CBC mode and tells
// whether a key fits an enciphered file. The key is the first 16 bytes of a
// key text's UTF-8 form (zero bytes fill a shorter text); the chain starts
// from a zero vector and runs on across the whole file. Layout of an
// enciphered file:
//   - every full 256-byte chunk of the source, enciphered;
//   - when the length is no multiple of 256, the remaining R bytes zero-filled
//     to a multiple of 16 and enciphered, then one byte with the fill count;
//   - a 32-byte trailer: the check block enciphered alone (zero vector), then
//     16 zero bytes.
// Output files are written whole or not at all. All operations may run on
// any thread.
class AESCrypt {
public:
    static constexpr size_t kChunkSize = 256;
    static constexpr size_t kBlockSize = 16;
    static constexpr size_t kTrailerSize = 32;
    // The block whose enciphered form closes every file, for the key test.
    static constexpr std::array<uint8_t, kBlockSize> kCheckBlock = {'Q', 'u', 'i', 'l', 'l', 'm', 'e', 'r',
                                                                  'e', '-', 'A', 'E', 'S', '-', 'o', 'k'};

    static bool AESEncrypyFileToFileWithKey(const std::string& source, const std::string& target,
                                            const std::string& keyText);
    // False, with nothing written, when the source cannot be read, or cannot
    // be an enciphered file: shorter than its trailer, a length that fits no
    // layout, or a fill count above 15. A wrong key is not detected here
    // (AESKeyMatchFile tells).
    static bool AESDecrypyFileToFileWithKey(const std::string& source, const std::string& target,
                                            const std::string& keyText);
    // True when the file's trailer deciphers to the check block under the key;
    // false also when the file cannot be read or is shorter than 32 bytes.
    static bool AESKeyMatchFile(const std::string& keyText, const std::string& path);

    // The enciphered and the deciphered bytes of the layout above.
    static std::optional<std::vector<uint8_t>> encryptBytes(const std::vector<uint8_t>& plain,
                                                            const std::string& keyText);
    static std::optional<std::vector<uint8_t>> decryptBytes(const std::vector<uint8_t>& enciphered,
                                                            const std::string& keyText);
};
