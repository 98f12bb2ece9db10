#pragma once
#include "core/CHostObject.h"
#include "transfer/CHostServerFields.h"

#include <cstdint>
#include <optional>
#include <string>

// A saved SMB server. Its GUID, and so its file name, begins with "smb-".
// The password is a secret kept in the keychain value store.
class CSMBHost : public CHostObject {
public:
    CSMBHost();
    ~CSMBHost() override = default;

    // Keyed archive: the base keys, then "kHostAddress", "kHostWorkGroup",
    // "kHostPort", "kUserName", "kDefaultLocalPath", "kDefaultRemotePath".
    // "kUserPassword" is read from older files but never written.
    static constexpr const char* kArchiveClassName = "CSMBHost";
    static constexpr const char* kGUIDPrefix = "smb-";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    static void registerArchiveClass();

    std::optional<std::string> hostAddress() const { return lockedValue(server_.hostAddress); }
    void setHostAddress(std::optional<std::string> v) { setLockedValue(server_.hostAddress, std::move(v)); }
    std::optional<std::string> hostWorkGroup() const;
    void setHostWorkGroup(std::optional<std::string> v);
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

    // Gives the record a GUID with one "smb-" prefix, then saves it.
    bool coverSaveToFile() override;

    // The base test, then port, address, workgroup, user, password and the
    // two default folders.
    bool isEqualTo(const CHostObject& other) const override;

protected:
    std::vector<std::pair<std::string, std::optional<std::string>>> secureFields() const override;

private:
    CHostServerFields server_;
    std::optional<std::string> hostWorkGroup_;
};
