#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfer/CSFTPHost.h"

class CHostObject;

// The editor's SFTP log-in choice: the index of the log-in segment (password,
// private key), or the password log-in kept from a record whose log-in type
// is PasswordOrInteractive, which the segment shows as a password.
enum class SFTPLoginChoice : uint64_t { Password = 0, PrivateKey = 1, KeptPasswordOrInteractive = 2 };

// The FTP, FTPS or SFTP server definition being edited: the working values
// read from a saved record or typed into the form, the checks Save runs on
// them in a fixed order, and the fresh record of the chosen kind made from
// them (keeping the definition's GUID, so its file). Main thread only.
class CServerDraft {
public:
    // The host address check. The dots outside the brackets match any
    // character; the pattern is kept as it is, since saved definitions were
    // accepted by it.
    static constexpr const char* kHostPattern =
        "^((http|https|ftp|sftp|smb)?://)?(([0-9a-z_!~*'().&=+$%-]+: )?[0-9a-z_!~*'().&=+$%-]+@)?"
        "(([0-9]{1,3}.){3}[0-9]{1,3}|([0-9a-z_!~*'()-]+.)*([0-9a-z][0-9a-z-]{0,61})?[0-9a-z].[a-z]{2,6})"
        "(:[0-9]{1,4})?((/?)|(/[0-9a-z_!~*'().;?:@&=+$,%#-]+)+/?)$";

    // Whether the text is a host address the editor accepts; a check that
    // runs past its time limit counts as no.
    static bool isValidHostAddress(const std::string& text);
    // The choice that shows a record's log-in type, and the log-in type a
    // saved choice gives the record (None for a choice the editor does not
    // know).
    static SFTPLoginChoice loginChoiceForRecord(SFTPLoginType type);
    static SFTPLoginType recordLoginTypeForChoice(SFTPLoginChoice choice);

    // The values typed into the form's text fields.
    enum class Field { Name, Host, Path, Port, UserName, Password };
    // How the field's row marks what it took: valid, invalid, or valid only
    // when a mark shows already (an empty FTP user name or password).
    enum class Mark { Valid, Invalid, KeepShown };
    Mark takeText(Field field, const std::string& text);
    // The text a field shows for the working value.
    std::string shownText(Field field) const;

    const std::optional<std::string>& pServerGUUID() const { return pServerGUUID_; }
    int64_t pServerType() const { return pServerType_; }
    void setPServerType(int64_t type) { pServerType_ = type; }
    const std::optional<std::string>& pServerName() const { return pServerName_; }
    const std::optional<std::string>& pServerURL() const { return pServerURL_; }
    const std::optional<std::string>& pServerPath() const { return pServerPath_; }
    uint64_t pServerPort() const { return pServerPort_; }
    const std::optional<std::string>& pServerUserName() const { return pServerUserName_; }
    const std::optional<std::string>& pServerUserPasswd() const { return pServerUserPasswd_; }
    SFTPLoginChoice sftpLoginType() const { return sftpLoginType_; }
    // PrivateKey first forgets the chosen key file.
    void setSftpLoginType(SFTPLoginChoice type);
    // Whether the form asks for a key file instead of a password.
    bool usesKeyFile() const;
    const std::optional<std::string>& pServerUserKeyFile() const { return pServerUserKeyFile_; }
    void setPServerUserKeyFile(std::optional<std::string> path) { pServerUserKeyFile_ = std::move(path); }
    const std::optional<std::string>& pServerUserKeyPassphrase() const { return pServerUserKeyPassphrase_; }
    // A key row without a key file forgets the passphrase of the one before.
    void forgetKeyPassphrase() { pServerUserKeyPassphrase_.reset(); }
    bool pServerIsTrustHost() const { return pServerIsTrustHost_; }

    // Takes the values of a saved record; a record whose class does not
    // match its type leaves them as they are.
    void readRecord(const std::shared_ptr<CHostObject>& host);
    // The message key of the first check that fails, or none; a passing
    // check forgets the secret the chosen log-in does not use.
    std::optional<std::string> failedCheck();
    // The record of the chosen type; `before` is the definition as it was
    // read (an FTPS trust holds only for the address it was given at).
    std::shared_ptr<CHostObject> makeRecord(const std::shared_ptr<CHostObject>& before) const;
    void setPServerGUUID(std::optional<std::string> guid) { pServerGUUID_ = std::move(guid); }
    // A key chosen outside the top of the key folder is copied there under a
    // free name, so that the bare file name the record keeps finds it.
    bool bringKeyFileToKeyFolder();

private:
    std::optional<std::string> pServerGUUID_;
    int64_t pServerType_ = 0;
    std::optional<std::string> pServerName_;
    std::optional<std::string> pServerURL_;
    std::optional<std::string> pServerPath_;
    uint64_t pServerPort_ = 0;
    std::optional<std::string> pServerUserName_;
    std::optional<std::string> pServerUserPasswd_;
    SFTPLoginChoice sftpLoginType_ = SFTPLoginChoice::Password;
    std::optional<std::string> pServerUserKeyFile_;
    std::optional<std::string> pServerUserKeyPassphrase_;
    int64_t pServerUserKeyfileFormat_ = 0;
    std::optional<std::string> pServerDownloadLocalPath_;
    uint64_t pServerHostOption_ = 0;
    bool pServerIsTrustHost_ = false;
    std::optional<std::string> pServerCertSubject_;
    std::optional<std::string> pServerCertStartDate_;
    std::optional<std::string> pServerCertExpireDate_;
    // The accepted certificate, carried by the trust flag's rule.
    std::optional<std::vector<uint8_t>> pServerTrustedCertificate_;
};
