#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Common/ImportExportKey/KeyMaterial.h"

// The SSH key kit: one object per check or conversion. It loads a private key
// from OpenSSH text (traditional PEM, PKCS#8 or OpenSSH's own format) or from
// a PuTTY key file of version 2, and writes the loaded key back as OpenSSH
// text that libssh2 reads. OpenSSL never prompts: every read gets the set
// password through a callback, or none.
class SSHKeyKit {
public:
    // Error texts that callers test for.
    static constexpr std::string_view kPemEncrypted = "PEM is encrypted.";
    static constexpr std::string_view kMacMismatch = "Calculated MAC does not match Private-MAC";

    SSHKeyKit();
    ~SSHKeyKit();
    SSHKeyKit(const SSHKeyKit&) = delete;
    SSHKeyKit& operator=(const SSHKeyKit&) = delete;

    // The text of the file at path; empty when it cannot be read, is not a
    // regular file or is larger than any key file (1 MiB).
    static std::string readTextFile(const std::string& path);
    // Writes text into a new file with mode 0600, whole or not at all. An
    // existing file is never replaced: the answer is false then.
    static bool saveText(const std::string& text, const std::string& path);

    // The password that opens an encrypted key and protects a written one.
    void setPassword(std::string_view password);

    bool loadOpenSSHKey(std::string_view text);
    bool loadPuTTYKey(std::string_view text);

    // The loaded key as OpenSSH text: traditional PEM for RSA, DSA and ECDSA
    // (AES-256-CBC when protected), OpenSSH's own format for ed25519. Nothing
    // when no key is loaded, or protect is asked without a password.
    std::optional<std::string> openSSHPrivateKeyText(bool protect);

    const std::string& lastError() const { return lastError_; }
    bool hasKey() const { return key_ != nullptr; }

private:
    platform::EvpPkey key_;
    std::string password_;
    std::string comment_;
    std::string lastError_;
};
