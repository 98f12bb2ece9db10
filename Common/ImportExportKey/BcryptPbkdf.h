#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace keykit {

// bcrypt_pbkdf as OpenSSH uses it to derive the cipher key and IV of a
// pass-phrase-protected key in its own format. Answers nothing for an empty
// salt, zero rounds or a wanted length of 0 or more than 1024 bytes.
std::optional<std::vector<uint8_t>> bcryptPbkdf(std::string_view passphrase, const std::vector<uint8_t>& salt,
                                                uint32_t rounds, size_t keyLength);

}  // namespace keykit
