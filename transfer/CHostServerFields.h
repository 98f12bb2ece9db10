#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace platform

// The server fields that the FTP, SFTP and SMB records have in common:
// address, port, user, password and the two default folders, with their
// archive keys, equality and the password as a secret. It has no lock of its
// own: the record that holds it guards it with the record's lock.
struct CHostServerFields {
    static constexpr const char* kUserPasswordKey = "kUserPassword";

    std::optional<std::string> hostAddress;
    uint64_t hostPort = 0;
    std::optional<std::string> userName;
    std::optional<std::string> userPassword;
    std::optional<std::string> defaultLocalPath;
    std::optional<std::string> defaultRemotePath;

    // Writes "kHostAddress", then "kHostPort", "kUserName", "kDefaultLocalPath"
    // and "kDefaultRemotePath"; never the password. A record with keys of its
    // own between the address and the rest writes the two parts itself.
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    void encodeHostAddress(platform::KeyedArchiver& coder) const;
    void encodeAccount(platform::KeyedArchiver& coder) const;
    // Reads the keys present, keeping the current value of a missing one. The
    // password is not read here: the record reads it as a secret.
    void initWithCoder(const platform::KeyedUnarchiver& coder);

    // All six fields equal, the password included.
    bool operator==(const CHostServerFields& other) const = default;

    // The password as (archive key, value), for the record's secret list.
    std::pair<std::string, std::optional<std::string>> secureField() const { return {kUserPasswordKey, userPassword}; }
};
