#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/ImportExportKey/CKeyItem.h"

// An import failure: domain "import_key" and one of the codes below.
struct KeyImportError {
    static constexpr const char* kDomain = "import_key";
    enum Code : int64_t {
        KeyDoesNotLoad = 1,   // neither a well-formed PEM key nor a key that loads with the password
        NotWritten = 2,       // the key was not moved or the converted key was not written
        ConversionDeclined = 3,
    };
    std::string domain = kDomain;
    int64_t code = 0;
};

// Told how an import went. Results arrive on the calling thread before the
// import returns.
class ImportPrivateKeyDelegate {
public:
    virtual ~ImportPrivateKeyDelegate() = default;
    // Whether a key that must be converted to OpenSSH text may be converted.
    virtual bool importPPKToOpenSSHKey() = 0;
    virtual void successToImportPrivateKey(std::shared_ptr<CKeyItem> /*item*/) {}
    virtual void failedToImportKeyFileError(const std::string& /*sourcePath*/, const KeyImportError& /*error*/) {}
};

// Tells PuTTY and OpenSSH private keys apart, tells whether they need a
// password, checks that a PEM key is well formed, and imports key files under
// a free name: a well-formed PEM key is moved there unchanged, any other key
// that loads is converted to OpenSSH text. Key files it writes or moves get
// mode 0600. Pass phrases are never logged.
class CPrivateKeyManager {
public:
    static CPrivateKeyManager& sharedKeyManager();
    // "pem" and "ppk".
    static std::vector<std::string> supportedPrivateKeyFileType();

    std::weak_ptr<ImportPrivateKeyDelegate> importDelegate() const { return importDelegate_; }
    void setImportDelegate(std::weak_ptr<ImportPrivateKeyDelegate> d) { importDelegate_ = std::move(d); }

    // The import family; each forwards to the full form.
    void importPrivateKeyDelegate(const std::string& source, std::weak_ptr<ImportPrivateKeyDelegate> delegate);
    void importPrivateKeyToPathDelegate(const std::string& source, const std::optional<std::string>& target,
                                        std::weak_ptr<ImportPrivateKeyDelegate> delegate);
    void importPrivateKeyKeyPasswordDelegate(const std::string& source, const std::optional<std::string>& password,
                                             std::weak_ptr<ImportPrivateKeyDelegate> delegate);
    void importPrivateKeyToPathToPasspharseDelegate(const std::string& source,
                                                    const std::optional<std::string>& target,
                                                    const std::optional<std::string>& newPassphrase,
                                                    std::weak_ptr<ImportPrivateKeyDelegate> delegate);
    void importPrivateKeyKeyPasswordToPathDelegate(const std::string& source,
                                                   const std::optional<std::string>& password,
                                                   const std::optional<std::string>& target,
                                                   std::weak_ptr<ImportPrivateKeyDelegate> delegate);
    // Imports source to a free name derived from target (id.pem, id(1).pem,
    // ...); with no target, to "test.pem" in Documents. A converted key is
    // protected by newPassphrase, or by password when that is empty.
    void importPrivateKeyKeyPasswordToPathToPasspharseDelegate(const std::string& source,
                                                               const std::optional<std::string>& password,
                                                               const std::optional<std::string>& target,
                                                               const std::optional<std::string>& newPassphrase,
                                                               std::weak_ptr<ImportPrivateKeyDelegate> delegate);

    // Whether the key needs a password to load.
    bool isEncryptedPrivateKey(const std::string& path);
    bool isEncryptedPrivateKeyContent(const std::string& text);
    // Whether the key loads without a password / with this password.
    bool isValidPrivateKey(const std::string& path);
    bool isValidPrivateKeyContent(const std::string& text);
    bool isValidPrivateKeyPassword(const std::string& path, const std::optional<std::string>& password);
    bool isValidPrivateKeyContentPassword(const std::string& text, const std::optional<std::string>& password);

    // Whether the file is a PuTTY key of a format version other than 2 (the
    // only one the kit reads), such as version 3.
    bool isUnsupportedPuTTYKey(const std::string& path);

    // Whether the text begins with a PEM opening marker.
    bool isOpenSSHPrivateKeyHeaderWithContent(const std::string& text);
    // A format test without decryption: a file of at most 5120 bytes of ASCII
    // text holding exactly one PEM block whose header, if any, names a known
    // cipher.
    bool validOpenSSHPrivateKey(const std::string& path);
    bool validOpenSSHPrivateKeyContent(const std::string& text);

    // Conversion to OpenSSH text written at target; newPassphrase, when not
    // empty, protects the written key.
    bool saveKeyContentToOpenSSHPrivateKey(const std::string& text, const std::string& target);
    bool saveKeyContentPasswordToOpenSSHPrivateKey(const std::string& text,
                                                   const std::optional<std::string>& password,
                                                   const std::string& target);
    bool saveKeyContentPasswordToOpenSSHPrivateKeyPasspharse(const std::string& text,
                                                             const std::optional<std::string>& password,
                                                             const std::string& target,
                                                             const std::optional<std::string>& newPassphrase);
    bool saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(const std::string& source,
                                                          const std::optional<std::string>& password,
                                                          const std::string& target,
                                                          const std::optional<std::string>& newPassphrase);

    // The free name for target: target itself when nothing is there, else
    // "name(1).ext", "name(2).ext", ... in its folder.
    static std::string freeTargetPath(const std::string& target);

private:
    std::weak_ptr<ImportPrivateKeyDelegate> importDelegate_;
};
