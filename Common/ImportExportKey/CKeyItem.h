#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The record of an imported SSH private key.
class CKeyItem {
public:
    int64_t keyID() const { return keyID_; }
    void setKeyID(int64_t v) { keyID_ = v; }
    const std::optional<std::string>& keyName() const { return keyName_; }
    void setKeyName(std::optional<std::string> v) { keyName_ = std::move(v); }
    // 2 for every imported key.
    int64_t keyType() const { return keyType_; }
    void setKeyType(int64_t v) { keyType_ = v; }
    // 2: a PEM key taken over as it was; 1: a key converted to OpenSSH text.
    int64_t privateKeyType() const { return privateKeyType_; }
    void setPrivateKeyType(int64_t v) { privateKeyType_ = v; }
    uint64_t keyAlgorithm() const { return keyAlgorithm_; }
    void setKeyAlgorithm(uint64_t v) { keyAlgorithm_ = v; }
    const std::optional<std::string>& keyPassphrase() const { return keyPassphrase_; }
    void setKeyPassphrase(std::optional<std::string> v) { keyPassphrase_ = std::move(v); }
    // Full path of the key file.
    const std::optional<std::string>& keyFile() const { return keyFile_; }
    void setKeyFile(std::optional<std::string> v) { keyFile_ = std::move(v); }
    const std::optional<std::string>& tmpPassphrase() const { return tmpPassphrase_; }
    void setTmpPassphrase(std::optional<std::string> v) { tmpPassphrase_ = std::move(v); }

private:
    int64_t keyID_ = 0;
    std::optional<std::string> keyName_;
    int64_t keyType_ = 0;
    int64_t privateKeyType_ = 0;
    uint64_t keyAlgorithm_ = 0;
    std::optional<std::string> keyPassphrase_;
    std::optional<std::string> keyFile_;
    std::optional<std::string> tmpPassphrase_;
};
