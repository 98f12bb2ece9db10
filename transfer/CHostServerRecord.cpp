/*
 * Gives locked access to the server fields of a host record and restores them from an archive.
 * Getters return copies, so a caller never holds a reference into server_ after the lock is gone.
 */
#include "transfer/CHostServerRecord.h"

std::optional<std::string> CHostServerRecord::hostAddress() const { return lockedValue(server_.hostAddress); }
void CHostServerRecord::setHostAddress(std::optional<std::string> v) { setLockedValue(server_.hostAddress, std::move(v)); }

uint64_t CHostServerRecord::hostPort() const { return lockedValue(server_.hostPort); }
void CHostServerRecord::setHostPort(uint64_t v) { setLockedValue(server_.hostPort, v); }

std::optional<std::string> CHostServerRecord::userName() const { return lockedValue(server_.userName); }
void CHostServerRecord::setUserName(std::optional<std::string> v) { setLockedValue(server_.userName, std::move(v)); }

std::optional<std::string> CHostServerRecord::userPassword() const { return lockedValue(server_.userPassword); }
void CHostServerRecord::setUserPassword(std::optional<std::string> v) {
    setLockedValue(server_.userPassword, std::move(v));
}

std::optional<std::string> CHostServerRecord::defaultLocalPath() const { return lockedValue(server_.defaultLocalPath); }
void CHostServerRecord::setDefaultLocalPath(std::optional<std::string> v) {
    setLockedValue(server_.defaultLocalPath, std::move(v));
}

std::optional<std::string> CHostServerRecord::defaultRemotePath() const {
    return lockedValue(server_.defaultRemotePath);
}
void CHostServerRecord::setDefaultRemotePath(std::optional<std::string> v) {
    setLockedValue(server_.defaultRemotePath, std::move(v));
}

// The fields are assigned without taking the lock here, so this suits a record that no other
// thread uses yet.
void CHostServerRecord::initServerRecordWithCoder(const platform::KeyedUnarchiver& coder) {
    CHostObject::initWithCoder(coder);
    server_.initWithCoder(coder);
    // The shared fields leave the password out, so it is read separately. Unlike them, it is
    // replaced by whatever comes back, even when that is empty.
    server_.userPassword = decodeSecureField(coder, CHostServerFields::kUserPasswordKey);
}

std::vector<std::pair<std::string, std::optional<std::string>>> CHostServerRecord::secureFields() const {
    // The lock lasts until the returned list has been built, and the list holds a copy of the
    // password.
    auto lock = lockFields();
    return {server_.secureField()};
}
