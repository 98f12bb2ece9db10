/*
 * Turns a saved record or typed form text into working values, checks them and builds a fresh
 * record from them. readRecord and takeText fill the fields, and shownText turns them back into
 * text for the form. makeRecord does not check the values itself, so failedCheck has to pass
 * first. For an SFTP private key, bringKeyFileToKeyFolder belongs between those two, because the
 * copy may get another file name and the record keeps only that name. The steps share the draft's
 * fields, and both failedCheck and bringKeyFileToKeyFolder may change them.
 */
#include "remote/CServerDraft.h"

#include <cctype>
#include <limits>

#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "platform/services/FileManager.h"
#include "platform/services/RegularExpression.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UILog.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"

using namespace platform;

namespace {

// A value never set and a value set to empty text count the same, so the checks need not tell them
// apart.
bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

// "/a/b/key" gives "/a/b". A path without a slash and one directly under the root, such as "/key",
// both give an empty string.
std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Accepts absolute paths and paths that start at the home folder. The emptiness test must come
// first, since it guards the look at the first character.
bool isRemotePath(const std::string& text) { return !text.empty() && (text[0] == '/' || text[0] == '~'); }

// The port text's value: its leading decimal integer (0 when there is none).
// A negative number is no port, and a number too large for the word stays
// too large instead of wrapping round to a small port.
struct PortText {
    uint64_t value = 0;
    bool negative = false;
};

// Skips leading white space, takes at most one sign, then reads digits up to the first other
// character: " 22abc" gives 22, and "abc" gives 0.
PortText readPortText(const std::string& text) {
    PortText out;
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        const uint64_t d = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read so far,
        // a next digit 5 still fits and gives exactly the maximum, while a 6 exceeds the bound and
        // pins the value there. Once pinned, further digits leave it at the maximum.
        if (out.value > (std::numeric_limits<uint64_t>::max() - d) / 10) {
            out.value = std::numeric_limits<uint64_t>::max();
        } else {
            out.value = out.value * 10 + d;
        }
    }
    // "-5" is no port: no value, and never the check mark.
    out.negative = out.negative && digits && out.value != 0;
    // The sign flag stays set although the value is dropped, so takeText can still tell "-5" from
    // a plain 0.
    if (out.negative) out.value = 0;
    return out;
}

}  // namespace

bool CServerDraft::isValidHostAddress(const std::string& text) {
    return RegularExpression::matches(kHostPattern, text);
}

// Log-in types without a case of their own are shown as a password. Since recordLoginTypeForChoice
// has no way back to such a type, saving turns it into PasswordOrInteractive.
SFTPLoginChoice CServerDraft::loginChoiceForRecord(SFTPLoginType type) {
    switch (type) {
        case SFTPLoginType::PrivateKey: return SFTPLoginChoice::PrivateKey;
        case SFTPLoginType::PasswordOrInteractive: return SFTPLoginChoice::KeptPasswordOrInteractive;
        default: return SFTPLoginChoice::Password;
    }
}

SFTPLoginType CServerDraft::recordLoginTypeForChoice(SFTPLoginChoice choice) {
    switch (choice) {
        case SFTPLoginChoice::Password:
        case SFTPLoginChoice::KeptPasswordOrInteractive: return SFTPLoginType::PasswordOrInteractive;
        case SFTPLoginChoice::PrivateKey: return SFTPLoginType::PrivateKey;
    }
    return SFTPLoginType::None;
}

// Choosing PrivateKey again also drops the path, so a caller that has a key file must set the
// choice first and the file second, as readRecord does. The passphrase is left alone here.
void CServerDraft::setSftpLoginType(SFTPLoginChoice type) {
    if (type == SFTPLoginChoice::PrivateKey) pServerUserKeyFile_.reset();
    sftpLoginType_ = type;
}

// Both tests are needed: setPServerType does not touch the log-in choice, so a draft switched from
// SFTP to FTP may still hold PrivateKey.
bool CServerDraft::usesKeyFile() const {
    return pServerType_ == CHostObject::kHostTypeSFTP && sftpLoginType_ == SFTPLoginChoice::PrivateKey;
}

// ---- the form's fields ----

CServerDraft::Mark CServerDraft::takeText(Field field, const std::string& text) {
    auto mark = [](bool valid) { return valid ? Mark::Valid : Mark::Invalid; };
    switch (field) {
        case Field::Name:
            pServerName_ = text;
            return mark(!text.empty());
        case Field::Host:
            pServerURL_ = text;
            return mark(!text.empty() && isValidHostAddress(text));
        case Field::Path:
            // Text that is no remote path is stored as empty, not as typed: "pub" leaves an empty
            // path, which failedCheck then refuses, while "/pub" and "~/pub" are kept.
            pServerPath_ = isRemotePath(text) ? text : std::string();
            return mark(isRemotePath(text));
        case Field::Port: {
            if (text.empty()) {
                pServerPort_ = 0;
                return Mark::Invalid;
            }
            const PortText port = readPortText(text);
            pServerPort_ = port.value;
            // The mark judges the typed text as well as the number. "70000" is stored as 70000 but
            // marked Invalid, because it is above 65534.
            return mark(!port.negative && RegularExpression::matches("\\d+", text) && port.value <= 65534);
        }
        case Field::UserName:
        case Field::Password: {
            (field == Field::UserName ? pServerUserName_ : pServerUserPasswd_) = text;
            if (!text.empty()) return Mark::Valid;
            // SFTP needs a user name here, and a password for the password log-in, while
            // failedCheck lets FTP and FTPS go without either.
            return pServerType_ == CHostObject::kHostTypeSFTP ? Mark::Invalid : Mark::KeepShown;
        }
    }
    return Mark::KeepShown;
}

std::string CServerDraft::shownText(Field field) const {
    switch (field) {
        case Field::Name: return pServerName_.value_or("");
        case Field::Host: return pServerURL_.value_or("");
        case Field::Path: return pServerPath_.value_or("");
        // Port 0 stands for no port and shows as an empty field, so a typed "-5", stored as 0, is
        // not shown again.
        case Field::Port: return pServerPort_ == 0 ? "" : std::to_string(pServerPort_);
        case Field::UserName: return pServerUserName_.value_or("");
        case Field::Password: return pServerUserPasswd_.value_or("");
    }
    return {};
}

// ---- records ----

void CServerDraft::readRecord(const std::shared_ptr<CHostObject>& host) {
    if (!host) return;
    // The part common to the three kinds of server. Each branch below calls it only after its
    // casts have succeeded, so a mismatched record cannot leave the draft half filled.
    auto readServer = [this](const CHostServerRecord& record) {
        pServerGUUID_ = record.hostGUUID();
        pServerType_ = record.hostType();
        pServerName_ = record.hostName();
        pServerURL_ = record.hostAddress();
        pServerPath_ = record.defaultRemotePath();
        pServerPort_ = record.hostPort();
        pServerUserName_ = record.userName();
        pServerUserPasswd_ = record.userPassword();
        pServerDownloadLocalPath_ = record.defaultLocalPath();
    };
    switch (host->hostType()) {
        case CHostObject::kHostTypeFTP:
        case CHostObject::kHostTypeFTPS: {
            auto ftp = std::dynamic_pointer_cast<CFTPHost>(host);
            auto ftps = std::dynamic_pointer_cast<CFTPSHost>(host);
            // The type number and the class must agree both ways: an FTPS type needs a CFTPSHost,
            // and an FTP type must not be one.
            if (!ftp || (host->hostType() == CHostObject::kHostTypeFTPS) != static_cast<bool>(ftps)) return;
            readServer(*ftp);
            pServerHostOption_ = ftp->hostOption();
            if (ftps) {
                pServerIsTrustHost_ = ftps->isTrustHost();
                pServerCertSubject_ = ftps->certSubject();
                pServerCertStartDate_ = ftps->certStartDate();
                pServerCertExpireDate_ = ftps->certExpireDate();
                pServerTrustedCertificate_ = ftps->trustedCertificate();
            }
            return;
        }
        case CHostObject::kHostTypeSFTP: {
            auto sftp = std::dynamic_pointer_cast<CSFTPHost>(host);
            if (!sftp) return;
            readServer(*sftp);
            const SFTPLoginChoice choice = loginChoiceForRecord(sftp->loginType());
            if (choice == SFTPLoginChoice::PrivateKey) {
                setSftpLoginType(choice);
                pServerUserKeyFile_ = sftp->keyFilePath();
                pServerUserKeyPassphrase_ = sftp->keyfilePassphrase();
                pServerUserKeyfileFormat_ = sftp->keyfileFormat();
            } else {
                sftpLoginType_ = choice;
            }
            return;
        }
        default:
            return;
    }
}

// The order decides which message the user sees when several values are bad. The checks also tidy
// the draft, so this is more than a query.
std::optional<std::string> CServerDraft::failedCheck() {
    if (pServerType_ == 0) return "Alert_Message_ServerTypeInvalid_Key";
    if (isEmpty(pServerName_)) return "Alert_Message_ServerNameInvalid_Key";
    // The emptiness test has to stay on the left, as it keeps the dereference from reaching a
    // missing address.
    if (isEmpty(pServerURL_) || !isValidHostAddress(*pServerURL_)) return "Alert_Message_HostNameInvalid_Key";
    if (!pServerPath_ || !isRemotePath(*pServerPath_)) return "Alert_Message_RemotePathDefault_Key";
    if (pServerPort_ < 1 || pServerPort_ > 65534) return "Alert_Message_PortDefault_Key";
    // FTP and FTPS end here, before the user name and password checks, so both may be empty for
    // them.
    if (pServerType_ != CHostObject::kHostTypeSFTP) {
        pServerUserKeyFile_.reset();
        return std::nullopt;
    }
    if (isEmpty(pServerUserName_)) return "Alert_Message_EmptyUserName_Key";
    if (sftpLoginType_ == SFTPLoginChoice::PrivateKey) {
        if (isEmpty(pServerUserKeyFile_)) {
            pServerUserKeyFile_.reset();
            return "Alert_Message_Empty_KeyFile_Key";
        }
        if (!FileManager::fileExistsAtPath(*pServerUserKeyFile_)) return "NewServer_KeyFile_Not_Exsit_Key";
        // Cleared only once the key file is known to exist, so a failed check leaves the typed
        // password in the form.
        pServerUserPasswd_.reset();
        return std::nullopt;
    }
    if (isEmpty(pServerUserPasswd_)) return "Alert_Message_EmptyPassword_Key";
    // The passphrase may remain in the draft, but makeRecord writes it only for a private key
    // log-in.
    pServerUserKeyFile_.reset();
    return std::nullopt;
}

std::shared_ptr<CHostObject> CServerDraft::makeRecord(const std::shared_ptr<CHostObject>& before) const {
    auto fillServer = [this](CHostServerRecord& record) {
        record.setHostGUUID(pServerGUUID_);
        record.setHostType(pServerType_);
        record.setHostName(pServerName_);
        record.setHostAddress(pServerURL_);
        record.setDefaultRemotePath(pServerPath_);
        record.setHostPort(pServerPort_);
        record.setUserName(pServerUserName_);
        record.setUserPassword(pServerUserPasswd_);
        record.setDefaultLocalPath(pServerDownloadLocalPath_);
    };
    switch (pServerType_) {
        case CHostObject::kHostTypeFTP: {
            auto record = std::make_shared<CFTPHost>();
            fillServer(*record);
            record->setHostOption(pServerHostOption_);
            return record;
        }
        case CHostObject::kHostTypeFTPS: {
            auto record = std::make_shared<CFTPSHost>();
            fillServer(*record);
            record->setHostOption(pServerHostOption_);
            // The trust, and the certificate it was given to, hold only for
            // the address they were accepted at.
            auto saved = std::dynamic_pointer_cast<CFTPSHost>(before);
            // Without a saved FTPS record, as for a new definition or one changed from FTP, this
            // is false and the trust is dropped. Changing only the port or the name keeps it;
            // changing the address from "a.example" to "b.example" does not.
            const bool sameAddress = saved && saved->hostAddress() == pServerURL_;
            record->setIsTrustHost(sameAddress && pServerIsTrustHost_);
            record->setTrustedCertificate(sameAddress ? pServerTrustedCertificate_ : std::nullopt);
            record->setCertSubject(pServerCertSubject_);
            record->setCertStartDate(pServerCertStartDate_);
            record->setCertExpireDate(pServerCertExpireDate_);
            return record;
        }
        case CHostObject::kHostTypeSFTP: {
            auto record = std::make_shared<CSFTPHost>();
            fillServer(*record);
            record->setLoginType(recordLoginTypeForChoice(sftpLoginType_));
            if (sftpLoginType_ == SFTPLoginChoice::PrivateKey) {
                // Only the last path component is kept: "/keys/id_rsa" is recorded as "id_rsa".
                // The folder is lost here, so the file must already lie in the key folder.
                record->setKeyfileName(pServerUserKeyFile_
                                           ? std::optional(TextUtils::lastPathComponent(*pServerUserKeyFile_))
                                           : std::nullopt);
                record->setKeyfilePassphrase(pServerUserKeyPassphrase_);
                record->setKeyfileFormat(pServerUserKeyfileFormat_);
            }
            return record;
        }
        default:
            // Callers must expect null for a type other than these three; failedCheck refuses only
            // type 0.
            return nullptr;
    }
}

// True also means there was nothing to copy. On false the draft still holds the path the user
// chose.
bool CServerDraft::bringKeyFileToKeyFolder() {
    if (!usesKeyFile() || isEmpty(pServerUserKeyFile_)) return true;
    const std::string keyFolder = CSFTPHost::defaultKeyFileDirectory();
    const std::string source = *pServerUserKeyFile_;
    // Compares the direct parent as exact text. With "/keys" as the key folder, "/keys/id" stays
    // where it is, but "/keys/old/id" is copied to the top, since the bare name would not lead
    // into a subfolder.
    if (parentFolder(source) == keyFolder) return true;
    // Read once before the loop, so each attempt writes the same bytes.
    auto bytes = FileManager::readFile(source, 1024 * 1024);
    if (!bytes) {
        UILog::warn("the chosen key file could not be read");
        return false;
    }
    // A free name, and a copy that never replaces a file made meanwhile.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string target = CPrivateKeyManager::freeTargetPath(
            TextUtils::pathByAppendingComponent(keyFolder, TextUtils::lastPathComponent(source)));
        // Mode 0600 lets only the owner read and write the private key. The draft moves to the new
        // path only after the copy exists.
        if (FileManager::createFileAtomically(target, *bytes, 0600)) {
            pServerUserKeyFile_ = target;
            return true;
        }
        // An existing target means the name was taken after it was picked, so another name is
        // worth trying. Any other failure would likely repeat, so the loop ends.
        if (FileManager::fileExistsAtPath(target)) continue;
        break;
    }
    UILog::warn("the chosen key file could not be copied into the key folder");
    return false;
}
