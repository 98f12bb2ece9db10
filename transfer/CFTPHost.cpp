#include "transfer/CFTPHost.h"

#include "platform/ArchiveClassRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace {
const bool kRegistered = (CFTPHost::registerArchiveClass(), true);
}

CFTPHost::CFTPHost() {
    setHostType(kHostTypeFTP);
}

void CFTPHost::registerArchiveClass() {
    CHostObject::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CFTPHost>(kArchiveClassName, {CHostObject::kArchiveClassName});
}

void CFTPHost::encodeWithCoder(platform::KeyedArchiver& coder) const {
    auto lock = lockFields();
    CHostObject::encodeWithCoder(coder);
    coder.encodeString("kHostAddress", hostAddress_);
    coder.encodeInt64("kHostPort", static_cast<int64_t>(hostPort_));
    coder.encodeString("kUserName", userName_);
    coder.encodeString("kDefaultLocalPath", defaultLocalPath_);
    coder.encodeString("kDefaultRemotePath", defaultRemotePath_);
    coder.encodeInt64("kHostOption", static_cast<int64_t>(hostOption_));
}

void CFTPHost::initWithCoder(const platform::KeyedUnarchiver& coder) {
    auto lock = lockFields();
    CHostObject::initWithCoder(coder);
    if (auto v = coder.decodeString("kHostAddress")) hostAddress_ = std::move(v);
    if (auto v = coder.decodeInt64("kHostPort")) hostPort_ = static_cast<uint64_t>(*v);
    if (auto v = coder.decodeString("kUserName")) userName_ = std::move(v);
    userPassword_ = decodeSecureField(coder, "kUserPassword");
    if (auto v = coder.decodeString("kDefaultLocalPath")) defaultLocalPath_ = std::move(v);
    if (auto v = coder.decodeString("kDefaultRemotePath")) defaultRemotePath_ = std::move(v);
    if (auto v = coder.decodeInt64("kHostOption")) hostOption_ = static_cast<uint64_t>(*v);
}

std::vector<std::pair<std::string, std::optional<std::string>>> CFTPHost::secureFields() const {
    auto lock = lockFields();
    return {{"kUserPassword", userPassword_}};
}

#define QUILL_HOST_FIELD(Type, getter, setter, member) \
    Type CFTPHost::getter() const {                    \
        auto lock = lockFields();                      \
        return member;                                 \
    }                                                  \
    void CFTPHost::setter(Type v) {                    \
        auto lock = lockFields();                      \
        member = std::move(v);                         \
    }

QUILL_HOST_FIELD(std::optional<std::string>, hostAddress, setHostAddress, hostAddress_)
QUILL_HOST_FIELD(uint64_t, hostPort, setHostPort, hostPort_)
QUILL_HOST_FIELD(std::optional<std::string>, userName, setUserName, userName_)
QUILL_HOST_FIELD(std::optional<std::string>, userPassword, setUserPassword, userPassword_)
QUILL_HOST_FIELD(std::optional<std::string>, defaultLocalPath, setDefaultLocalPath, defaultLocalPath_)
QUILL_HOST_FIELD(std::optional<std::string>, defaultRemotePath, setDefaultRemotePath, defaultRemotePath_)
QUILL_HOST_FIELD(uint64_t, hostOption, setHostOption, hostOption_)
#undef QUILL_HOST_FIELD

void CFTPHost::addCURLOpt(uint64_t mask) {
    auto lock = lockFields();
    hostOption_ |= mask;
}
void CFTPHost::removeCURLOpt(uint64_t mask) {
    auto lock = lockFields();
    hostOption_ &= ~mask;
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
    std::scoped_lock lock(fieldsMutex_, that->fieldsMutex_);
    return hostPort_ == that->hostPort_ && hostOption_ == that->hostOption_ && hostAddress_ == that->hostAddress_ &&
           userName_ == that->userName_ && userPassword_ == that->userPassword_ &&
           defaultLocalPath_ == that->defaultLocalPath_ && defaultRemotePath_ == that->defaultRemotePath_;
}
