/*
 * Holds a website download's URL and running call, and keeps the user information in the URL apart
 * from the task archive. On encoding, the URL is split, its credentials go to the secure value
 * store under a key made from the task GUID, and the bare URL goes to the archive; decoding joins
 * the two again. One mutex guards the URL and the running call, a second guards the record of what
 * the store is known to hold, which spares repeated writes and deletes.
 */
#include "transfer/CWebsiteTaskObject.h"

#include "core/CHostObject.h"
#include "core/CSecureValueStore.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/LockedField.h"
#include "transfer/CServiceModule.h"

std::optional<std::string> CWebsiteTaskObject::downloadURL() const {
    return platform::LockedField::read(urlMutex_, downloadURL_);
}

void CWebsiteTaskObject::setDownloadURL(std::optional<std::string> v) {
    {
        std::lock_guard lock(urlMutex_);
        downloadURL_ = std::move(v);
    }
    // Called once the lock is released, so whatever it runs can read the URL without blocking on
    // the same non-recursive mutex.
    noteChange();
}

std::shared_ptr<platform::CancellableCall> CWebsiteTaskObject::runbody() const {
    return platform::LockedField::read(urlMutex_, runbody_);
}

void CWebsiteTaskObject::setRunbody(std::shared_ptr<platform::CancellableCall> v) {
    platform::LockedField::replace(urlMutex_, runbody_, std::move(v));
}

CWebsiteTaskObject::SplitURL CWebsiteTaskObject::splitCredentials(const std::string& url) {
    SplitURL split{url, std::nullopt};
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return split;
    const size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    // Searching backwards from the end of the authority keeps an "@" inside a password with the
    // credentials and ignores one in the path or query.
    const auto at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return split;
    std::string credentials = url.substr(start, at - start);
    if (credentials.empty()) return split;
    split.url = url.substr(0, start) + url.substr(at + 1);
    split.credentials = std::move(credentials);
    return split;
}

std::string CWebsiteTaskObject::urlWithCredentials(const std::string& url, const std::string& credentials) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || credentials.empty()) return url;
    return url.substr(0, scheme + 3) + credentials + "@" + url.substr(scheme + 3);
}

void CWebsiteTaskObject::keepCredentials(const std::optional<std::string>& credentials) const {
    const auto guid = taskGUUID();
    if (!guid) return;
    // Held across the store call and the state update, so two threads encoding at once cannot
    // leave the record describing the other's write.
    std::lock_guard lock(keptMutex_);
    const std::string key = CHostObject::secureKeyForField(*guid, kDownloadURLKey);
    if (credentials) {
        if (keptState_ == KeptState::stored && keptGUID_ == *guid && keptCredentials_ == *credentials) return;
        if (CSecureValueStore::storeSecureValueForKey(*credentials, key)) {
            keptState_ = KeptState::stored;
            keptGUID_ = *guid;
            keptCredentials_ = *credentials;
        } else {
            // Unknown matches neither shortcut, so the next save tries the store again.
            keptState_ = KeptState::unknown;
        }
        return;
    }
    if (keptState_ == KeptState::none && keptGUID_ == *guid) return;
    CSecureValueStore::deleteSecureKey(key);
    keptState_ = KeptState::none;
    keptGUID_ = *guid;
    keptCredentials_.clear();
}

void CWebsiteTaskObject::savedFileRemoved() {
    const auto guid = taskGUUID();
    if (!guid) return;
    std::lock_guard lock(keptMutex_);
    CSecureValueStore::deleteSecureKey(CHostObject::secureKeyForField(*guid, kDownloadURLKey));
    // The next save must write or delete again instead of relying on what was recorded before.
    keptState_ = KeptState::unknown;
}

void CWebsiteTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    if (auto url = downloadURL()) {
        SplitURL split = splitCredentials(*url);
        keepCredentials(split.credentials);
        coder.encodeString(kDownloadURLKey, split.url);
    }
    coder.encodeBool("kBoolIsFtpURL", isFTPURL());
}

void CWebsiteTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    std::optional<std::string> url = coder.decodeString(kDownloadURLKey);
    setIsFTPURL(coder.decodeBool("kBoolIsFtpURL").value_or(false));
    const auto guid = taskGUUID();
    // A file written before the credentials left it holds them in the URL:
    // taken from there (the next save moves them). Otherwise the keychain
    // gives them back.
    // Credentials inside the stored URL: the older form, replaced at the next save.
    credentialsReadFromFile_.store(url && splitCredentials(*url).credentials.has_value());
    if (url && guid && !splitCredentials(*url).credentials) {
        const std::string key = CHostObject::secureKeyForField(*guid, kDownloadURLKey);
        if (auto credentials = CSecureValueStore::getSecureValueForKey(key); credentials && !credentials->empty()) {
            url = urlWithCredentials(*url, *credentials);
            // The store has just supplied this value, so recording it lets the next save skip an
            // identical write.
            std::lock_guard lock(keptMutex_);
            keptState_ = KeptState::stored;
            keptGUID_ = *guid;
            keptCredentials_ = *credentials;
        }
    }
    setDownloadURL(std::move(url));
}

CServiceModule CWebsiteTaskObject::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeWebsite;
    module.directionBits = kModeDownload;
    return module;
}
