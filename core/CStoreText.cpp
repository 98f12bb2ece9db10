#include "core/CStoreText.h"

#include "core/DES_Crypt.h"
#include "core/NSStringExtension.h"
#include "platform/services/TextUtils.h"

#include <algorithm>

std::string CStoreText::lineBase64(const std::string& text) { return NSStringExtension(text).base64EncodedString(); }

std::string CStoreText::oneLineBase64(const std::string& text) {
    return DES_Crypt::base64EncodedStringFrom(std::vector<uint8_t>(text.begin(), text.end()));
}

std::optional<std::string> CStoreText::textFromBase64(const std::string& base64) {
    return NSStringExtension::stringWithBase64String(base64);
}

std::optional<std::string> CStoreText::encipherSecret(const std::string& secret) {
    auto cipher = DES_Crypt::DESEncryptWithKey(std::vector<uint8_t>(secret.begin(), secret.end()), DES_Crypt::keyText());
    if (!cipher) return std::nullopt;
    return DES_Crypt::base64EncodedStringFrom(*cipher);
}

std::optional<std::string> CStoreText::decipherSecret(const std::vector<uint8_t>& cipher) {
    auto plain = DES_Crypt::DESDecryptWithKey(cipher, DES_Crypt::keyText());
    if (!plain) return std::nullopt;
    std::string text(plain->begin(), plain->end());
    if (!platform::TextUtils::isValidUTF8(text)) return std::nullopt;
    return text;
}
