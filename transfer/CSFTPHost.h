#pragma once
#include "transfer/CHostServerRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// How an SFTP record logs in; the value is the one stored under "kLoginType".
// Password and PasswordOrInteractive both send the password, through
// keyboard-interactive when the server offers no password method; any other
// stored value (None) has no log-in.
enum class SFTPLoginType : int64_t { None = 0, Password = 1, PasswordOrInteractive = 2, PrivateKey = 3 };

// A saved SFTP server. The password and the key pass phrase are secrets kept
// in the keychain value store, never in an archive of the record.
class CSFTPHost : public CHostServerRecord {
public:
    // Name of the key folder under Documents.
    static constexpr const char* kKeyFolderName = ".KeyFiles";

    CSFTPHost();
    ~CSFTPHost() override = default;

    // Keyed archive: the base keys, then "kHostAddress", "kHostPort",
    // "kUserName", "kDefaultLocalPath", "kDefaultRemotePath", "kLoginType",
    // "kKeyFileFormat", "kKeyFileName". "kUserPassword" and
    // "kKeyFilePassphrase" are read from older files but never written.
    static constexpr const char* kArchiveClassName = "CSFTPHost";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    SFTPLoginType loginType() const;
    void setLoginType(SFTPLoginType v);
    int64_t keyfileFormat() const;
    void setKeyfileFormat(int64_t v);
    std::optional<std::string> keyfileName() const;
    void setKeyfileName(std::optional<std::string> v);
    std::optional<std::string> keyfilePassphrase() const;
    void setKeyfilePassphrase(std::optional<std::string> v);

    // The key folder joined with the last path component of keyfileName, so
    // a stored name never points outside the folder (no name, ".", ".." and
    // "/" give the folder followed by "/"). Creates the folder when missing;
    // the path is answered also when that fails.
    std::string keyFilePath() const;
    // Documents/.KeyFiles, created when missing.
    static std::string defaultKeyFileDirectory();

    // The first IPv4 address of hostAddress; absent when it is empty or does
    // not resolve. Blocks the calling thread.
    std::optional<std::string> loadIPAddress() const;
    using CHostObject::loadIPAddress;

    // The base test, then port, log-in kind, key format, address, user,
    // password, key name, pass phrase and the two default folders.
    bool isEqualTo(const CHostObject& other) const override;

protected:
    std::vector<std::pair<std::string, std::optional<std::string>>> secureFields() const override;

private:
    SFTPLoginType loginType_ = SFTPLoginType::None;
    int64_t keyfileFormat_ = 0;
    std::optional<std::string> keyfileName_;
    std::optional<std::string> keyfilePassphrase_;
};
