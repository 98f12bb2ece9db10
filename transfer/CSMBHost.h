#pragma once
#include "transfer/CHostServerRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// A saved SMB server. Its GUID, and so its file name, begins with "smb-".
// The password is a secret kept in the keychain value store.
class CSMBHost : public CHostServerRecord {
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

    std::optional<std::string> hostWorkGroup() const;
    void setHostWorkGroup(std::optional<std::string> v);

    // Gives the record a GUID with one "smb-" prefix, then saves it.
    bool coverSaveToFile() override;

    // The base test, then port, address, workgroup, user, password and the
    // two default folders.
    bool isEqualTo(const CHostObject& other) const override;

private:
    std::optional<std::string> hostWorkGroup_;
};
