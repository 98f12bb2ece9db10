#pragma once
#include "transfer/CHostServerRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// A saved FTP server. The password is a secret: it lives in the keychain
// value store, never in an archive of the record.
class CFTPHost : public CHostServerRecord {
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

    uint64_t hostOption() const;
    void setHostOption(uint64_t v);

    void addCURLOpt(uint64_t mask);
    void removeCURLOpt(uint64_t mask);
    // True when any bit of the mask is set.
    bool checkCURLOpt(uint64_t mask) const;

    // The base test, then port, options, address, user, password and the
    // two default folders. A record of another class is not equal.
    bool isEqualTo(const CHostObject& other) const override;

private:
    uint64_t hostOption_ = 0;
};
