/*
 * Archives, restores, saves and compares an SMB server record, adding a workgroup to the fields
 * held in server_. Archiving, restoring and saving each hold the field lock from start to end, so
 * the workgroup and the server fields are handled as one state.
 */
#include "transfer/CSMBHost.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

CSMBHost::CSMBHost() {
    setHostType(kHostTypeSMB);
}

void CSMBHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    // Stored records have the workgroup right after the address.
    server_.encodeHostAddress(coder);
    coder.encodeString("kHostWorkGroup", hostWorkGroup_);
    server_.encodeAccount(coder);
}

void CSMBHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    initServerRecordWithCoder(coder);
    // A missing key leaves the present workgroup as it is instead of clearing it.
    if (auto v = coder.decodeString("kHostWorkGroup")) hostWorkGroup_ = std::move(v);
}

bool CSMBHost::coverSaveToFile() {
    auto lock = lockFields();
    ensureHostGUUIDWithPrefix(kGUIDPrefix);
    return CHostObject::coverSaveToFile();
}

std::optional<std::string> CSMBHost::hostWorkGroup() const { return lockedValue(hostWorkGroup_); }
void CSMBHost::setHostWorkGroup(std::optional<std::string> v) { setLockedValue(hostWorkGroup_, std::move(v)); }

bool CSMBHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CSMBHost*>(&other);
    if (!that) return false;
    if (that == this) return true;
    if (!CHostObject::isEqualTo(other)) return false;
    // Both mutexes are taken together, so two threads comparing the same pair in opposite order
    // cannot deadlock. The identity test above ensures that they are two different mutexes.
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return hostWorkGroup_ == that->hostWorkGroup_ && server_ == that->server_;
}
