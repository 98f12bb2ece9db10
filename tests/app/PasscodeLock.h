#pragma once
// The passcode lock of a console session's container, set before the
// session starts.
#include <string>
#include <vector>

#include "core/DES_Crypt.h"
#include "platform/services/UserDefaults.h"

namespace quilltest {

// The defaults of an older release: the lock on and the passcode in their
// enciphered form under the build's key text (converted at the start).
inline bool lockWithPasscode(const std::string& passcode) {
    const auto key = DES_Crypt::buildKeyText();
    auto encipher = [&key](const std::string& text) {
        return DES_Crypt::base64EncodedStringFrom(
            DES_Crypt::DESEncryptWithKey(std::vector<uint8_t>(text.begin(), text.end()), key).value());
    };
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("isOpenProtection", encipher("YES"));
    defaults.setString("systemPassword", encipher(passcode));
    return defaults.synchronize();
}

}  // namespace quilltest
