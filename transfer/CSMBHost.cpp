#include "transfer/CSMBHost.h"

#include "platform/ArchiveClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace {
const bool kRegistered = (CSMBHost::registerArchiveClass(), true);
}

CSMBHost::CSMBHost() {
    setHostType(kHostTypeSMB);
}

void CSMBHost::registerArchiveClass() {
    CHostObject::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CSMBHost>(kArchiveClassName, {CHostObject::kArchiveClassName});
}

void CSMBHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    coder.encodeString("kHostAddress", hostAddress_);
    coder.encodeString("kHostWorkGroup", hostWorkGroup_);
    coder.encodeInt64("kHostPort", static_cast<int64_t>(hostPort_));
    coder.encodeString("kUserName", userName_);
    coder.encodeString("kDefaultLocalPath", defaultLocalPath_);
    coder.encodeString("kDefaultRemotePath", defaultRemotePath_);
}

void CSMBHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    CHostObject::initWithCoder(coder);
    if (auto v = coder.decodeString("kHostAddress")) hostAddress_ = std::move(v);
    if (auto v = coder.decodeString("kHostWorkGroup")) hostWorkGroup_ = std::move(v);
    if (auto v = coder.decodeInt64("kHostPort")) hostPort_ = static_cast<uint64_t>(*v);
    if (auto v = coder.decodeString("kUserName")) userName_ = std::move(v);
    userPassword_ = decodeSecureField(coder, "kUserPassword");
    if (auto v = coder.decodeString("kDefaultLocalPath")) defaultLocalPath_ = std::move(v);
    if (auto v = coder.decodeString("kDefaultRemotePath")) defaultRemotePath_ = std::move(v);
}

std::vector<std::pair<std::string, std::optional<std::string>>> CSMBHost::secureFields() const {
    auto lock = lockFields();
    return {{"kUserPassword", userPassword_}};
}

bool CSMBHost::coverSaveToFile() {
    auto lock = lockFields();
    ensureHostGUUIDWithPrefix(kGUIDPrefix);
    return CHostObject::coverSaveToFile();
}

#define QUILL_HOST_FIELD(Type, getter, setter, member) \
    Type CSMBHost::getter() const {                    \
        auto lock = lockFields();                      \
        return member;                                 \
    }                                                  \
    void CSMBHost::setter(Type v) {                    \
        auto lock = lockFields();                      \
        member = std::move(v);                         \
    }

QUILL_HOST_FIELD(std::optional<std::string>, hostAddress, setHostAddress, hostAddress_)
QUILL_HOST_FIELD(std::optional<std::string>, hostWorkGroup, setHostWorkGroup, hostWorkGroup_)
QUILL_HOST_FIELD(uint64_t, hostPort, setHostPort, hostPort_)
QUILL_HOST_FIELD(std::optional<std::string>, userName, setUserName, userName_)
QUILL_HOST_FIELD(std::optional<std::string>, userPassword, setUserPassword, userPassword_)
QUILL_HOST_FIELD(std::optional<std::string>, defaultLocalPath, setDefaultLocalPath, defaultLocalPath_)
QUILL_HOST_FIELD(std::optional<std::string>, defaultRemotePath, setDefaultRemotePath, defaultRemotePath_)
#undef QUILL_HOST_FIELD

bool CSMBHost::isEqualTo(const CHostObject& other) const {
    const auto* that = dynamic_cast<const CSMBHost*>(&other);
    if (!that) return false;
    if (that == this) return true;
    if (!CHostObject::isEqualTo(other)) return false;
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return hostPort_ == that->hostPort_ && hostAddress_ == that->hostAddress_ &&
           hostWorkGroup_ == that->hostWorkGroup_ && userName_ == that->userName_ &&
           userPassword_ == that->userPassword_ && defaultLocalPath_ == that->defaultLocalPath_ &&
           defaultRemotePath_ == that->defaultRemotePath_;
}
