/*
 * Converts texts to and from the Base64 and DES forms, leaving the coding itself to
 * NSStringExtension and DES_Crypt. The two secret calls are not mirror images: encipherSecret
 * returns Base64, while decipherSecret takes raw cipher bytes, so the Base64 must be undone in
 * between.
 */
#include "core/CStoreText.h"

#include "core/DES_Crypt.h"
#include "core/NSStringExtension.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"

#include <algorithm>
#include <atomic>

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

// The count is atomic so that threads deciphering at the same time lose no failure.
struct CStoreText::DecipherFailures {
    std::atomic<uint64_t> count{0};
};

std::optional<std::string> CStoreText::decipherSecret(const std::vector<uint8_t>& cipher) {
    auto plain = DES_Crypt::DESDecryptWithKey(cipher, DES_Crypt::keyText());
    std::string text = plain ? std::string(plain->begin(), plain->end()) : std::string();
    // A wrong key can still yield bytes, so a result that is not UTF-8 counts as a failure too.
    if (!plain || !platform::TextUtils::isValidUTF8(text)) {
        // An empty cipher is absent as well but is not counted, as it held no secret to lose.
        if (!cipher.empty()) platform::InstanceOwner::shared<DecipherFailures>()->count.fetch_add(1);
        return std::nullopt;
    }
    return text;
}

uint64_t CStoreText::decipherFailureCount() {
    const auto failures = platform::InstanceOwner::installed<DecipherFailures>();
    return failures ? failures->count.load() : 0;
}
