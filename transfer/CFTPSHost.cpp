/*
 * Keeps a saved FTPS server's trust answer and certificate details beside the inherited FTP
 * fields, and archives, restores and compares them. A worker thread may write while the main
 * thread reads, so access to these fields goes through the field mutex: archiving holds it for the
 * whole pass, and the accessors take it for one field at a time. The FTP base class handles its
 * own part first in each of the larger methods.
 */
#include "transfer/CFTPSHost.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

CFTPSHost::CFTPSHost() {
    setHostType(kHostTypeFTPS);
}

// The lock spans the base call too, so the FTP keys and the certificate keys describe one state of
// the record, even if the worker is about to change it.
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
    // The test is for the key's presence, not its value, so a stored false is still assigned. A
    // missing key leaves the member as it was: a new record read from an older file keeps trust
    // false and no certificate.
    if (auto v = coder.decodeBool("kIsTrustHost")) isTrustHost_ = *v;
    if (auto v = coder.decodeString("kCertSubject")) certSubject_ = std::move(v);
    if (auto v = coder.decodeString("kCertStartDate")) certStartDate_ = std::move(v);
    if (auto v = coder.decodeString("kCertExpireDate")) certExpireDate_ = std::move(v);
    if (auto v = coder.decodeData("kTrustedCertificate")) trustedCertificate_ = std::move(v);
}

// Each accessor covers a single field. Code that needs several fields to agree, such as the
// subject with its dates, must hold lockFields() across the calls.
bool CFTPSHost::isTrustHost() const { return lockedValue(isTrustHost_); }
void CFTPSHost::setIsTrustHost(bool v) { setLockedValue(isTrustHost_, v); }
std::optional<std::string> CFTPSHost::certSubject() const { return lockedValue(certSubject_); }
void CFTPSHost::setCertSubject(std::optional<std::string> v) { setLockedValue(certSubject_, std::move(v)); }
std::optional<std::string> CFTPSHost::certStartDate() const { return lockedValue(certStartDate_); }
void CFTPSHost::setCertStartDate(std::optional<std::string> v) { setLockedValue(certStartDate_, std::move(v)); }
std::optional<std::string> CFTPSHost::certExpireDate() const { return lockedValue(certExpireDate_); }
void CFTPSHost::setCertExpireDate(std::optional<std::string> v) { setLockedValue(certExpireDate_, std::move(v)); }
std::optional<std::vector<uint8_t>> CFTPSHost::trustedCertificate() const { return lockedValue(trustedCertificate_); }
void CFTPSHost::setTrustedCertificate(std::optional<std::vector<uint8_t>> v) {
    setLockedValue(trustedCertificate_, std::move(v));
}

bool CFTPSHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CFTPSHost*>(&other);
    if (!that) return false;
    // Also keeps the lock below from being given the same mutex twice.
    if (that == this) return true;
    if (!CFTPHost::isEqualTo(other)) return false;
    // Both mutexes are taken together without deadlock, even when another thread compares the same
    // two records in the opposite order.
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return isTrustHost_ == that->isTrustHost_ && certSubject_ == that->certSubject_ &&
           certStartDate_ == that->certStartDate_ && certExpireDate_ == that->certExpireDate_;
}
