#include "transfer/CSFTPHost.h"

#include "platform/ArchiveClassRegistry.h"
#include "platform/Container.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/TextUtils.h"

namespace {
const bool kRegistered = (CSFTPHost::registerArchiveClass(), true);
}

CSFTPHost::CSFTPHost() {
    setHostType(kHostTypeSFTP);
}

void CSFTPHost::registerArchiveClass() {
    CHostObject::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CSFTPHost>(kArchiveClassName, {CHostObject::kArchiveClassName});
}

void CSFTPHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    coder.encodeString("kHostAddress", hostAddress_);
    coder.encodeInt64("kHostPort", static_cast<int64_t>(hostPort_));
    coder.encodeString("kUserName", userName_);
    coder.encodeString("kDefaultLocalPath", defaultLocalPath_);
    coder.encodeString("kDefaultRemotePath", defaultRemotePath_);
    coder.encodeInt64("kLoginType", loginType_);
    coder.encodeInt64("kKeyFileFormat", keyfileFormat_);
    coder.encodeString("kKeyFileName", keyfileName_);
}

void CSFTPHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    CHostObject::initWithCoder(coder);
    if (auto v = coder.decodeString("kHostAddress")) hostAddress_ = std::move(v);
    if (auto v = coder.decodeInt64("kHostPort")) hostPort_ = static_cast<uint64_t>(*v);
    if (auto v = coder.decodeString("kUserName")) userName_ = std::move(v);
    userPassword_ = decodeSecureField(coder, "kUserPassword");
    if (auto v = coder.decodeString("kDefaultLocalPath")) defaultLocalPath_ = std::move(v);
    if (auto v = coder.decodeString("kDefaultRemotePath")) defaultRemotePath_ = std::move(v);
    if (auto v = coder.decodeInt64("kLoginType")) loginType_ = *v;
    if (auto v = coder.decodeInt64("kKeyFileFormat")) keyfileFormat_ = *v;
    if (auto v = coder.decodeString("kKeyFileName")) keyfileName_ = std::move(v);
    keyfilePassphrase_ = decodeSecureField(coder, "kKeyFilePassphrase");
}

std::vector<std::pair<std::string, std::optional<std::string>>> CSFTPHost::secureFields() const {
    auto lock = lockFields();
    return {{"kUserPassword", userPassword_}, {"kKeyFilePassphrase", keyfilePassphrase_}};
}

#define QUILL_HOST_FIELD(Type, getter, setter, member) \
    Type CSFTPHost::getter() const {                   \
        auto lock = lockFields();                      \
        return member;                                 \
    }                                                  \
    void CSFTPHost::setter(Type v) {                   \
        auto lock = lockFields();                      \
        member = std::move(v);                         \
    }

QUILL_HOST_FIELD(std::optional<std::string>, hostAddress, setHostAddress, hostAddress_)
QUILL_HOST_FIELD(uint64_t, hostPort, setHostPort, hostPort_)
QUILL_HOST_FIELD(std::optional<std::string>, userName, setUserName, userName_)
QUILL_HOST_FIELD(std::optional<std::string>, userPassword, setUserPassword, userPassword_)
QUILL_HOST_FIELD(std::optional<std::string>, defaultLocalPath, setDefaultLocalPath, defaultLocalPath_)
QUILL_HOST_FIELD(std::optional<std::string>, defaultRemotePath, setDefaultRemotePath, defaultRemotePath_)
QUILL_HOST_FIELD(int64_t, loginType, setLoginType, loginType_)
QUILL_HOST_FIELD(int64_t, keyfileFormat, setKeyfileFormat, keyfileFormat_)
QUILL_HOST_FIELD(std::optional<std::string>, keyfileName, setKeyfileName, keyfileName_)
QUILL_HOST_FIELD(std::optional<std::string>, keyfilePassphrase, setKeyfilePassphrase, keyfilePassphrase_)
#undef QUILL_HOST_FIELD

std::string CSFTPHost::defaultKeyFileDirectory() {
    std::string folder =
        platform::TextUtils::pathByAppendingComponent(platform::Container::documentsPath(), kKeyFolderName);
    if (!platform::FileManager::isDirectory(folder)) platform::FileManager::createDirectory(folder, true);
    return folder;
}

std::string CSFTPHost::keyFilePath() const {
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
    if (that == this) return true;
    if (!CHostObject::isEqualTo(other)) return false;
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return hostPort_ == that->hostPort_ && loginType_ == that->loginType_ &&
           keyfileFormat_ == that->keyfileFormat_ && hostAddress_ == that->hostAddress_ &&
           userName_ == that->userName_ && userPassword_ == that->userPassword_ &&
           keyfileName_ == that->keyfileName_ && keyfilePassphrase_ == that->keyfilePassphrase_ &&
           defaultLocalPath_ == that->defaultLocalPath_ && defaultRemotePath_ == that->defaultRemotePath_;
}
