/*
 * Holds the settings of a saved SFTP server and adds log-in kind and key file details to the
 * shared server record. Archiving writes the plain settings, while the pass phrase travels through
 * secureFields and is only read back from an archive. The class also turns the stored key name
 * into a path in the key folder and the host address into an IPv4 address. Field access goes
 * through the record's lock.
 */
#include "transfer/CSFTPHost.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"

CSFTPHost::CSFTPHost() {
    setHostType(kHostTypeSFTP);
}

void CSFTPHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    server_.encodeWithCoder(coder);
    coder.encodeInt64("kLoginType", static_cast<int64_t>(loginType_));
    coder.encodeInt64("kKeyFileFormat", keyfileFormat_);
    coder.encodeString("kKeyFileName", keyfileName_);
}

void CSFTPHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    initServerRecordWithCoder(coder);
    // A key missing from the archive leaves the field as it was. The cast takes any stored
    // integer, so an unknown log-in kind is kept and written back unchanged.
    if (auto v = coder.decodeInt64("kLoginType")) loginType_ = static_cast<SFTPLoginType>(*v);
    if (auto v = coder.decodeInt64("kKeyFileFormat")) keyfileFormat_ = *v;
    if (auto v = coder.decodeString("kKeyFileName")) keyfileName_ = std::move(v);
    keyfilePassphrase_ = decodeSecureField(coder, "kKeyFilePassphrase");
}

std::vector<std::pair<std::string, std::optional<std::string>>> CSFTPHost::secureFields() const {
    // The base list comes first and this class appends its own secret, so both reach the caller in
    // one list.
    auto fields = CHostServerRecord::secureFields();
    auto lock = lockFields();
    fields.emplace_back("kKeyFilePassphrase", keyfilePassphrase_);
    return fields;
}

// Each accessor locks for its own field alone; two calls in a row may straddle a change made by
// another thread.
SFTPLoginType CSFTPHost::loginType() const { return lockedValue(loginType_); }
void CSFTPHost::setLoginType(SFTPLoginType v) { setLockedValue(loginType_, v); }
int64_t CSFTPHost::keyfileFormat() const { return lockedValue(keyfileFormat_); }
void CSFTPHost::setKeyfileFormat(int64_t v) { setLockedValue(keyfileFormat_, v); }
std::optional<std::string> CSFTPHost::keyfileName() const { return lockedValue(keyfileName_); }
void CSFTPHost::setKeyfileName(std::optional<std::string> v) { setLockedValue(keyfileName_, std::move(v)); }
std::optional<std::string> CSFTPHost::keyfilePassphrase() const { return lockedValue(keyfilePassphrase_); }
void CSFTPHost::setKeyfilePassphrase(std::optional<std::string> v) { setLockedValue(keyfilePassphrase_, std::move(v)); }

std::string CSFTPHost::defaultKeyFileDirectory() {
    std::string folder =
        platform::TextUtils::pathByAppendingComponent(platform::Container::documentsPath(), kKeyFolderName);
    if (!platform::FileManager::isDirectory(folder)) platform::FileManager::createDirectory(folder, true);
    return folder;
}

std::string CSFTPHost::keyFilePath() const {
    // Only the last component counts: "../../x/id_rsa" becomes "id_rsa" inside the key folder. An
    // absent name is treated as empty.
    std::string name = platform::TextUtils::lastPathComponent(keyfileName().value_or(""));
    if (name == "." || name == ".." || name == "/") name.clear();
    return defaultKeyFileDirectory() + "/" + name;
}

std::optional<std::string> CSFTPHost::loadIPAddress() const {
    auto address = hostAddress();
    if (!address || address->empty()) return std::nullopt;
    auto addresses = resolveIPv4(*address);
    if (!addresses) return std::nullopt;
    return addresses->front();
}

bool CSFTPHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CSFTPHost*>(&other);
    if (!that) return false;
    // Answering here for the same object keeps the lock below from being given one mutex twice.
    if (that == this) return true;
    if (!CHostObject::isEqualTo(other)) return false;
    // Both mutexes are taken together by scoped_lock's deadlock avoidance, so a == b and b == a
    // may run on two threads at once.
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return loginType_ == that->loginType_ && keyfileFormat_ == that->keyfileFormat_ &&
           keyfileName_ == that->keyfileName_ && keyfilePassphrase_ == that->keyfilePassphrase_ &&
           server_ == that->server_;
}
