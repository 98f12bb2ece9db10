#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Common/ImportExportKey/KeyMaterial.h"

namespace keykit {

// Reads and writes private keys in OpenSSH's own format
// ("-----BEGIN OPENSSH PRIVATE KEY-----"), whose pass phrase protection is
// bcrypt_pbkdf with an AES cipher.
class OpenSSHKeyFile {
public:
    static constexpr std::string_view kBeginMarker = "-----BEGIN OPENSSH PRIVATE KEY-----";
    static constexpr std::string_view kEndMarker = "-----END OPENSSH PRIVATE KEY-----";

    // Whether the text holds a key of this format.
    static bool isOpenSSHFormat(std::string_view text);

    enum class Status { Loaded, NeedsPassphrase, WrongPassphrase, Invalid };
    // Loads the key; with an empty pass phrase an encrypted key answers
    // NeedsPassphrase without any work.
    static Status load(std::string_view text, std::string_view passphrase, platform::EvpPkey& key, std::string& comment,
                       std::string& error);

    // Writes an ed25519 key in this format, protected with aes256-ctr and
    // bcrypt_pbkdf when the pass phrase is not empty.
    static std::optional<std::string> writeEd25519(EVP_PKEY* key, const std::string& comment,
                                                   std::string_view passphrase);
};

}  // namespace keykit
