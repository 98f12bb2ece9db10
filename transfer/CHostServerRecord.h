#pragma once
#include "core/CHostObject.h"
#include "transfer/CHostServerFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The part the FTP, FTPS, SFTP and SMB records share: the server fields and
// their accessors, each taking the record's lock. The archive keys, the
// secrets and the equality stay with each record class, so stored files do
// not change; this class has no archive name of its own.
class CHostServerRecord : public CHostObject {
public:
    ~CHostServerRecord() override = default;

    std::optional<std::string> hostAddress() const;
    void setHostAddress(std::optional<std::string> v);
    uint64_t hostPort() const;
    void setHostPort(uint64_t v);
    std::optional<std::string> userName() const;
    void setUserName(std::optional<std::string> v);
    std::optional<std::string> userPassword() const;
    void setUserPassword(std::optional<std::string> v);
    std::optional<std::string> defaultLocalPath() const;
    void setDefaultLocalPath(std::optional<std::string> v);
    std::optional<std::string> defaultRemotePath() const;
    void setDefaultRemotePath(std::optional<std::string> v);

protected:
    CHostServerRecord() = default;

    // Reads the base keys, the server fields and the password (from an
    // older archive that still holds it, else from the keychain). The caller
    // holds lockFields().
    void initServerRecordWithCoder(const platform::KeyedUnarchiver& coder);
    // The password, the secret every server record has.
    std::vector<std::pair<std::string, std::optional<std::string>>> secureFields() const override;

    CHostServerFields server_;
};
