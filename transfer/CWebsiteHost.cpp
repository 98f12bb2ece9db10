/*
 * Archives, compares and saves a bookmark by extending the base record's steps with one address
 * field, guarded by the inherited fields lock.
 */
#include "transfer/CWebsiteHost.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CWebsiteHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    // Held across the base call too, so no setter can change the address between writing the base
    // keys and writing it.
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    coder.encodeString("kHostURL", hostURL_);
}

void CWebsiteHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    CHostObject::initWithCoder(coder);
    // The icon and loading flag keep whatever values they had before decoding.
    hostURL_ = coder.decodeString("kHostURL");
}

std::optional<std::string> CWebsiteHost::hostURL() const { return lockedValue(hostURL_); }
void CWebsiteHost::setHostURL(std::optional<std::string> v) { setLockedValue(hostURL_, std::move(v)); }
std::shared_ptr<platform::UIImage> CWebsiteHost::websiteIconImage() const { return lockedValue(websiteIconImage_); }
void CWebsiteHost::setWebsiteIconImage(std::shared_ptr<platform::UIImage> v) {
    setLockedValue(websiteIconImage_, std::move(v));
}
bool CWebsiteHost::isLoadingIcon() const { return lockedValue(isLoadingIcon_); }
void CWebsiteHost::setIsLoadingIcon(bool v) { setLockedValue(isLoadingIcon_, v); }

bool CWebsiteHost::coverSaveToFile() {
    auto lock = lockFields();
    // Must precede the base save, because the file is named after the GUID.
    ensureHostGUUIDWithPrefix(kGUIDPrefix);
    return CHostObject::coverSaveToFile();
}

bool CWebsiteHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CWebsiteHost*>(&other);
    if (!that) return false;
    if (that == this) return true;
    if (!CHostObject::isEqualTo(other)) return false;
    // Locks both mutexes without deadlock when two threads compare the same pair in opposite
    // order; the identity test above keeps one mutex from being passed twice. An absent address
    // differs from an empty one.
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return hostURL_ == that->hostURL_;
}
