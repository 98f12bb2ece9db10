#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/types.h>

#include "Common/ImportExportKey/CKeyItem.h"
#include "platform/ui/UIAlertView.h"

// The delegate of CKeyFileImport; it has no operations.
class ImportKeyFileDelegate {
public:
    virtual ~ImportKeyFileDelegate() = default;
};

// An older set of PEM checks built directly on OpenSSL, kept as a shared
// object. OpenSSL never prompts here either: encrypted blocks are only told
// apart, never opened.
class CKeyFileImport : public platform::UIAlertViewDelegate {
public:
    static CKeyFileImport& shareKeyImport();
    // Whether ext is in the supported list ("pri_key"), compared exactly.
    static bool supportKeyFileType(const std::string& ext);
    // The first regular file directly in Documents whose lower-cased
    // extension is supported.
    static std::optional<std::string> syncronizedKeyFileOnDocPath();

    std::weak_ptr<ImportKeyFileDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ImportKeyFileDelegate> d) { delegate_ = std::move(d); }
    const std::optional<std::string>& sourceFilePath() const { return sourceFilePath_; }
    void setSourceFilePath(std::optional<std::string> v) { sourceFilePath_ = std::move(v); }
    std::shared_ptr<CKeyItem> resutItem() const { return resutItem_; }
    void setResutItem(std::shared_ptr<CKeyItem> v) { resutItem_ = std::move(v); }

    // Both do nothing and answer 0.
    int32_t importPrivateKeyToPathNewName(const std::string& path, const std::string& toPath, std::string& newName);
    int32_t importPublicKeyToPathNewName(const std::string& path, const std::string& toPath, std::string& newName);

    // Whether a PEM block of the file cannot be opened without a password.
    bool checkCryptionOfKeyFile(const std::string& path);
    // Whether the file holds exactly one PEM block, named "... PRIVATE KEY".
    bool checkPrivateKey(const std::string& path);
    // ASCII text holding exactly one PEM block with an acceptable header.
    bool validPrivateKeyContent(const std::string& text);
    // Read the key or certificate without a password and answer nothing;
    // OpenSSL's errors go to standard error, nothing of the key does.
    std::shared_ptr<EVP_PKEY> getPublicKey(const std::string& path);
    std::shared_ptr<EVP_PKEY> getPrivateKey(const std::string& path);
    // A new folder named by a GUID inside path, when path is a folder.
    std::optional<std::string> createUniqueDirectoryWithParentPath(const std::string& path);

    void alertViewClickedButtonAtIndex(platform::UIAlertView&, int64_t) override {}

    static std::vector<std::string> supportedKeyFileTypes() { return {"pri_key"}; }

private:
    std::weak_ptr<ImportKeyFileDelegate> delegate_;
    std::optional<std::string> sourceFilePath_;
    std::shared_ptr<CKeyItem> resutItem_;
};
