#include "transfer/CFTPSHost.h"

#include "platform/ArchiveClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace {
const bool kRegistered = (CFTPSHost::registerArchiveClass(), true);
}

CFTPSHost::CFTPSHost() {
    setHostType(kHostTypeFTPS);
}

void CFTPSHost::registerArchiveClass() {
    CFTPHost::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CFTPSHost>(
        kArchiveClassName, {CFTPHost::kArchiveClassName, CHostObject::kArchiveClassName});
}

void CFTPSHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CFTPHost::encodeWithCoder(coder);
    coder.encodeBool("kIsTrustHost", isTrustHost_);
    coder.encodeString("kCertSubject", certSubject_);
    coder.encodeString("kCertStartDate", certStartDate_);
    coder.encodeString("kCertExpireDate", certExpireDate_);
    coder.encodeData("kTrustedCertificate", trustedCertificate_);
}

void CFTPSHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    CFTPHost::initWithCoder(coder);
    if (auto v = coder.decodeBool("kIsTrustHost")) isTrustHost_ = *v;
    if (auto v = coder.decodeString("kCertSubject")) certSubject_ = std::move(v);
    if (auto v = coder.decodeString("kCertStartDate")) certStartDate_ = std::move(v);
    if (auto v = coder.decodeString("kCertExpireDate")) certExpireDate_ = std::move(v);
    if (auto v = coder.decodeData("kTrustedCertificate")) trustedCertificate_ = std::move(v);
}

#define QUILL_HOST_FIELD(Type, getter, setter, member) \
    Type CFTPSHost::getter() const {                   \
        auto lock = lockFields();                      \
        return member;                                 \
    }                                                  \
    void CFTPSHost::setter(Type v) {                   \
        auto lock = lockFields();                      \
        member = std::move(v);                         \
    }

QUILL_HOST_FIELD(bool, isTrustHost, setIsTrustHost, isTrustHost_)
QUILL_HOST_FIELD(std::optional<std::string>, certSubject, setCertSubject, certSubject_)
QUILL_HOST_FIELD(std::optional<std::string>, certStartDate, setCertStartDate, certStartDate_)
QUILL_HOST_FIELD(std::optional<std::string>, certExpireDate, setCertExpireDate, certExpireDate_)
QUILL_HOST_FIELD(std::optional<std::vector<uint8_t>>, trustedCertificate, setTrustedCertificate, trustedCertificate_)
#undef QUILL_HOST_FIELD

bool CFTPSHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CFTPSHost*>(&other);
    if (!that) return false;
    if (that == this) return true;
    if (!CFTPHost::isEqualTo(other)) return false;
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return isTrustHost_ == that->isTrustHost_ && certSubject_ == that->certSubject_ &&
           certStartDate_ == that->certStartDate_ && certExpireDate_ == that->certExpireDate_;
}
