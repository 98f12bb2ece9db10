/*
 * Keeps a server record's option bits beside the shared server fields, and archives and compares
 * both. The fields lock covers each read and write of the bits, and a mask edit that alters
 * nothing returns before noteChange.
 */
#include "transfer/CFTPHost.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

CFTPHost::CFTPHost() {
    setHostType(kHostTypeFTP);
}

void CFTPHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    server_.encodeWithCoder(coder);
    coder.encodeInt64("kHostOption", static_cast<int64_t>(hostOption_));
}

void CFTPHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    initServerRecordWithCoder(coder);
    // An archive without this key leaves the current bits as they are.
    if (auto v = coder.decodeInt64("kHostOption")) hostOption_ = static_cast<uint64_t>(*v);
}

uint64_t CFTPHost::hostOption() const { return lockedValue(hostOption_); }
void CFTPHost::setHostOption(uint64_t v) { setLockedValue(hostOption_, v); }

void CFTPHost::addCURLOpt(uint64_t mask) {
    auto lock = lockFields();
    // Needs the full mask present: bits 01 with mask 11 still go on to become 11.
    if ((hostOption_ & mask) == mask) return;
    hostOption_ |= mask;
    noteChange();
}
void CFTPHost::removeCURLOpt(uint64_t mask) {
    auto lock = lockFields();
    if ((hostOption_ & mask) == 0) return;
    hostOption_ &= ~mask;
    noteChange();
}
bool CFTPHost::checkCURLOpt(uint64_t mask) const {
    auto lock = lockFields();
    return (hostOption_ & mask) != 0;
}

bool CFTPHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CFTPHost*>(&other);
    if (!that) return false;
    if (that == this) return true;
    if (!CHostObject::isEqualTo(other)) return false;
    // Both mutexes are taken together without deadlock, even if another thread compares the same
    // pair the other way round. The identity test above keeps one mutex from being passed twice.
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return hostOption_ == that->hostOption_ && server_ == that->server_;
}
