#pragma once
#include <string>
#include <string_view>

#include "Common/ImportExportKey/KeyMaterial.h"

namespace keykit {

// Reads PuTTY private-key files of format version 2: RSA, DSA, ECDSA
// (nistp256/384/521) and ed25519, unencrypted or aes256-cbc, with the
// Private-MAC checked before the key is used.
class PuTTYKeyFile {
public:
    static constexpr std::string_view kHeader = "PuTTY-User-Key-File-2";
    static constexpr std::string_view kMacMismatch = "Calculated MAC does not match Private-MAC";

    // Answers the key, or an empty pointer with error set. The pass phrase is
    // used only when the file is encrypted.
    static platform::EvpPkey load(std::string_view text, std::string_view passphrase, std::string& comment,
                        std::string& error);
};

}  // namespace keykit
