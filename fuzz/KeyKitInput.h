#pragma once
// One input of a key-file harness: the first byte chooses whether the kit gets
// the fixtures' pass phrase (so encrypted files are opened too), the rest is
// the file's text; a key that loads is written back as OpenSSH text.
#include "Common/ImportExportKey/SSHKeyKit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillfuzz {

inline void loadKeyText(const uint8_t* data, size_t size, bool (SSHKeyKit::*load)(std::string_view)) {
    if (size == 0) return;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    SSHKeyKit kit;
    if (data[0] & 1) kit.setPassword("keykit-pass");
    if ((kit.*load)(text)) (void)kit.openSSHPrivateKeyText(false);
}

}  // namespace quillfuzz
