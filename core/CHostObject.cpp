/*
 * Keeps a saved-server record: its locked fields, its archive file, its secrets in the keychain
 * store and the look-up of its host's address. Saving settles the GUID first, because the file
 * name and the keys of the secrets are built from it, then stores the secrets and writes the file
 * last. Reading needs the GUID early too, since a secret missing from the archive is fetched under
 * it. Methods call one another while holding the record's lock, which works only because that lock
 * is recursive.
 */
#include "core/CHostObject.h"
#include "platform/services/ContainerRoot.h"

#include "core/CSecureValueStore.h"
#include "core/CoreHooks.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>

namespace {

// The system's blocking IPv4 look-up.
std::optional<std::vector<std::string>> systemResolveIPv4(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    std::vector<std::string> addresses;
    for (addrinfo* entry = result; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    freeaddrinfo(result);
    if (addresses.empty()) return std::nullopt;
    return addresses;
}

// The caller makes sure that from + count stays within the text; isUUIDText does so by testing the
// length first.
bool isHexDigits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool isUUIDText(const std::string& text) {
    if (text.size() != 36) return false;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    // The groups start just after the dashes: 8 + 4 + 4 + 4 + 12 digits and 4 dashes make the 36
    // characters.
    return isHexDigits(text, 0, 8) && isHexDigits(text, 9, 4) && isHexDigits(text, 14, 4) &&
           isHexDigits(text, 19, 4) && isHexDigits(text, 24, 12);
}

}  // namespace

void CHostObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    coder.encodeString("kHostName", hostName_);
    coder.encodeInt64("kHostType", hostType_);
    coder.encodeInt64("kHostFlag", static_cast<int64_t>(hostFlag_));
    coder.encodeString("kHostGUUID", hostGUUID_);
}

// A subclass must call this before decodeSecureField, which builds the keychain key from the GUID
// read here. An absent key leaves its field as it was, and reading does not stamp the record as
// changed.
void CHostObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    if (auto v = coder.decodeString("kHostName")) hostName_ = std::move(v);
    if (auto v = coder.decodeInt64("kHostType")) hostType_ = *v;
    if (auto v = coder.decodeInt64("kHostFlag")) hostFlag_ = static_cast<uint64_t>(*v);
    if (auto v = coder.decodeString("kHostGUUID")) hostGUUID_ = std::move(v);
}

std::optional<std::string> CHostObject::hostGUUID() const { return lockedValue(hostGUUID_); }
void CHostObject::setHostGUUID(std::optional<std::string> v) { setLockedValue(hostGUUID_, std::move(v)); }
std::optional<std::string> CHostObject::hostName() const { return lockedValue(hostName_); }
void CHostObject::setHostName(std::optional<std::string> v) { setLockedValue(hostName_, std::move(v)); }
int64_t CHostObject::hostType() const { return lockedValue(hostType_); }
void CHostObject::setHostType(int64_t v) { setLockedValue(hostType_, v); }
uint64_t CHostObject::hostFlag() const { return lockedValue(hostFlag_); }
void CHostObject::setHostFlag(uint64_t v) { setLockedValue(hostFlag_, v); }
std::weak_ptr<CHostResolvHostDelegate> CHostObject::delegate() const { return lockedValue(delegate_); }
// The delegate is not stored: a run that sets it (each look-up) leaves the
// record unchanged.
void CHostObject::setDelegate(std::weak_ptr<CHostResolvHostDelegate> v) {
    auto lock = lockFields();
    delegate_ = std::move(v);
}

void CHostObject::addHostFlag(uint64_t mask) {
    auto lock = lockFields();
    // Nothing to do only when all bits of the mask are set: flag 0x1 with mask 0x3 still becomes
    // 0x3 and is stamped.
    if ((hostFlag_ & mask) == mask) return;
    hostFlag_ |= mask;
    noteChange();
}
void CHostObject::removeHostFlag(uint64_t mask) {
    auto lock = lockFields();
    // Here a single common bit is enough to go on: flag 0x1 with mask 0x3 becomes 0.
    if ((hostFlag_ & mask) == 0) return;
    hostFlag_ &= ~mask;
    noteChange();
}
bool CHostObject::checkHostFlag(uint64_t mask) const {
    auto lock = lockFields();
    return (hostFlag_ & mask) != 0;
}

bool CHostObject::isEqualTo(const CHostObject& other) const {
    if (&other == this) return true;
    // Takes both locks without a deadlock, even when another thread compares the same two records
    // the other way round.
    std::scoped_lock lock(fieldsMutex_, other.fieldsMutex_);
    return hostType_ == other.hostType_ && hostFlag_ == other.hostFlag_ && hostGUUID_ == other.hostGUUID_ &&
           hostName_ == other.hostName_;
}

std::string CHostObject::hostConfPath() {
    return platform::TextUtils::pathByAppendingComponent(platform::Container::documentsPath(), kHostConfFolderName);
}

bool CHostObject::isValidHostGUUID(const std::string& guid) {
    for (const char* prefix : {"smb-", "website-"}) {
        std::string p(prefix);
        // Once a prefix matches, the rest alone decides: "smb-" and a UUID, 40 characters, passes,
        // while a doubled "smb-smb-" does not. The strict shape also keeps "/" and "." out of the
        // file names built from a GUID.
        if (guid.compare(0, p.size(), p) == 0) return isUUIDText(guid.substr(p.size()));
    }
    return isUUIDText(guid);
}

std::string CHostObject::secureKeyForField(const std::string& guid, const std::string& archiveKey) {
    // The prefix keeps these keys apart from the prompt counters of the store.
    return "CHostObject.secret/" + guid + "/" + archiveKey;
}

void CHostObject::ensureHostGUUIDWithPrefix(const std::string& prefix) {
    auto lock = lockFields();
    // Remembered so that the record is stamped only when the GUID really changes; a second call
    // with the same prefix finds it in front and alters nothing.
    const auto before = hostGUUID_;
    if (!hostGUUID_) hostGUUID_ = platform::TextUtils::newGUID();
    if (!prefix.empty() && hostGUUID_->compare(0, prefix.size(), prefix) != 0) hostGUUID_ = prefix + *hostGUUID_;
    if (hostGUUID_ != before) noteChange();
}

// The caller holds the record's lock, so the GUID and the secrets stored under it belong to the
// same state.
bool CHostObject::storeSecureFieldsLocked() {
    if (!hostGUUID_ || !isValidHostGUUID(*hostGUUID_)) return false;
    bool stored = true;
    for (const auto& [key, value] : secureFields()) {
        std::string itemKey = secureKeyForField(*hostGUUID_, key);
        if (value && !value->empty()) {
            // The store call stands before "&& stored", so after one failure the remaining secrets
            // are still tried.
            stored = CSecureValueStore::storeSecureValueForKey(*value, itemKey) && stored;
        } else {
            CSecureValueStore::deleteSecureKey(itemKey);  // false when there was none
        }
    }
    return stored;
}

bool CHostObject::storeSecureFields() {
    auto lock = lockFields();
    // The empty prefix only supplies a missing GUID; one that already has a prefix keeps it.
    ensureHostGUUIDWithPrefix("");
    return storeSecureFieldsLocked();
}

bool CHostObject::coverSaveToFile() {
    auto lock = lockFields();
    ensureHostGUUIDWithPrefix("");
    // The GUID is present by now, but one given through setHostGUUID may have any shape, so it is
    // tested before it names a file.
    if (!isValidHostGUUID(*hostGUUID_)) return false;
    std::string folder = hostConfPath();
    platform::FileManager::createDirectory(folder, true);  // a failure shows as a failed write
    if (!storeSecureFieldsLocked()) return false;
    return platform::KeyedArchiver::archiveRootObjectToFile(
        *this, platform::TextUtils::pathByAppendingComponent(folder, *hostGUUID_));
}

bool CHostObject::deleteSavedFile() {
    auto lock = lockFields();
    if (!hostGUUID_) return true;
    if (!isValidHostGUUID(*hostGUUID_)) return false;
    std::string path = platform::TextUtils::pathByAppendingComponent(hostConfPath(), *hostGUUID_);
    std::error_code error;
    bool removed = platform::ContainerRoot::removeItem(path, &error);
    // The secrets go with the file, and also when the file was already gone;
    // they stay while a file that still needs them could not be removed.
    if (removed || error == std::errc::no_such_file_or_directory) {
        for (const auto& field : secureFields())
            CSecureValueStore::deleteSecureKey(secureKeyForField(*hostGUUID_, field.first));
    }
    // Still false when the file was already gone, although the keychain entries have been deleted
    // in that case.
    return removed;
}

std::optional<std::string> CHostObject::decodeSecureField(const platform::KeyedUnarchiver& coder,
                                                          const std::string& archiveKey) const {
    auto lock = lockFields();
    // Without a valid GUID there is no keychain key, and only the archive can supply the secret.
    const bool hasHome = hostGUUID_ && isValidHostGUUID(*hostGUUID_);
    if (auto inArchive = coder.decodeString(archiveKey)) {
        if (!inArchive->empty()) secretReadFromArchive_.store(true);
        // An older file keeps the secret in itself, and its next write (a
        // task's first save) leaves it out: it moves to the keychain now. A
        // value already there (the saved server's own) stays.
        if (hasHome && !inArchive->empty()) {
            const std::string itemKey = secureKeyForField(*hostGUUID_, archiveKey);
            if (!CSecureValueStore::getSecureValueForKey(itemKey)) {
                CSecureValueStore::storeSecureValueForKey(*inArchive, itemKey);
            }
        }
        // The archive's value wins for this record even when the keychain holds another one; an
        // empty text is returned as it is, without asking the keychain.
        return inArchive;
    }
    if (!hasHome) return std::nullopt;
    return CSecureValueStore::getSecureValueForKey(secureKeyForField(*hostGUUID_, archiveKey));
}

std::shared_ptr<CHostObject> CHostObject::hostObjectWithSavedFile(const std::string& fileName,
                                                                  const std::set<std::string>& allowedClasses) {
    if (!isValidHostGUUID(fileName)) return nullptr;
    std::string path = platform::TextUtils::pathByAppendingComponent(hostConfPath(), fileName);
    auto record = platform::KeyedUnarchiver::unarchiveObjectWithFile<CHostObject>(path, allowedClasses);
    // A file copied or renamed to another GUID is refused: its record would save to, and take its
    // secrets from, the GUID inside it rather than the one asked for.
    if (!record || record->hostGUUID() != fileName) return nullptr;
    return record;
}

std::optional<std::vector<std::string>> CHostObject::resolveIPv4(const std::string& name) {
    const auto hooks = CoreHooks::installed();
    auto addresses = hooks->resolveIPv4 ? hooks->resolveIPv4(name) : systemResolveIPv4(name);
    // An installed hook may answer with an empty list; making that absent lets loadIPAddress take
    // the first address without a test.
    if (addresses && addresses->empty()) return std::nullopt;
    return addresses;
}

bool CHostObject::loadIPAddress(const std::optional<std::string>& name) {
    std::optional<std::vector<std::string>> addresses;
    // An absent or empty name is not looked up and goes straight to the failure answer.
    if (name && !name->empty()) addresses = resolveIPv4(*name);
    // Fetched after the look-up, which may block for long: a delegate that has gone meanwhile is
    // not called, and one still there is kept alive until it has been told. The record's lock is
    // held neither during the look-up nor during the call.
    auto listener = delegate().lock();
    if (!addresses) {
        if (listener) listener->didResolvHostFailed();
        return false;
    }
    if (listener) listener->didRecvHostIPAddress(addresses->front());
    return true;
}
