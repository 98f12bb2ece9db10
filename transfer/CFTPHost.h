#pragma once
#include "core/CHostObject.h"
#include "transfer/CHostServerFields.h"

#include <cstdint>
#include <optional>
#include <string>

// A saved FTP server. The password is a secret: it lives in the keychain
// value store, never in an archive of the record.
class CFTPHost : public CHostObject {
public:
    CFTPHost();
    ~CFTPHost() override = default;

    // Keyed archive: the base keys, then "kHostAddress", "kHostPort",
    // "kUserName", "kDefaultLocalPath", "kDefaultRemotePath", "kHostOption".
    // "kUserPassword" is read from older files but never written.
    static constexpr const char* kArchiveClassName = "CFTPHost";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    static void registerArchiveClass();

    std::optional<std::string> hostAddress() const { return lockedValue(server_.hostAddress); }
    void setHostAddress(std::optional<std::string> v) { setLockedValue(server_.hostAddress, std::move(v)); }
    uint64_t hostPort() const { return lockedValue(server_.hostPort); }
    void setHostPort(uint64_t v) { setLockedValue(server_.hostPort, v); }
    std::optional<std::string> userName() const { return lockedValue(server_.userName); }
    void setUserName(std::optional<std::string> v) { setLockedValue(server_.userName, std::move(v)); }
    std::optional<std::string> userPassword() const { return lockedValue(server_.userPassword); }
    void setUserPassword(std::optional<std::string> v) { setLockedValue(server_.userPassword, std::move(v)); }
    std::optional<std::string> defaultLocalPath() const { return lockedValue(server_.defaultLocalPath); }
    void setDefaultLocalPath(std::optional<std::string> v) { setLockedValue(server_.defaultLocalPath, std::move(v)); }
    std::optional<std::string> defaultRemotePath() const { return lockedValue(server_.defaultRemotePath); }
    void setDefaultRemotePath(std::optional<std::string> v) { setLockedValue(server_.defaultRemotePath, std::move(v)); }
    uint64_t hostOption() const;
    void setHostOption(uint64_t v);

    void addCURLOpt(uint64_t mask);
    void removeCURLOpt(uint64_t mask);
    // True when any bit of the mask is set.
    bool checkCURLOpt(uint64_t mask) const;

    // The base test, then port, options, address, user, password and the
    // two default folders. A record of another class is not equal.
    bool isEqualTo(const CHostObject& other) const override;

protected:
    std::vector<std::pair<std::string, std::optional<std::string>>> secureFields() const override;

private:
    CHostServerFields server_;
    uint64_t hostOption_ = 0;
};
