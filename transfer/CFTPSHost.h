#pragma once
#include "transfer/CFTPHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A saved FTPS server: the FTP record plus the server certificate the user
// was asked about. The FTPS worker writes these fields and saves the record
// from its own thread; it holds lockFields() while it does, so the main
// thread never sees half of a change.
class CFTPSHost : public CFTPHost {
public:
    CFTPSHost();
    ~CFTPSHost() override = default;

    // Keyed archive: the FTP keys, then "kIsTrustHost", "kCertSubject",
    // "kCertStartDate", "kCertExpireDate" and "kTrustedCertificate" (the
    // accepted certificate in DER form; absent in older files).
    static constexpr const char* kArchiveClassName = "CFTPSHost";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    bool isTrustHost() const;
    void setIsTrustHost(bool v);
    std::optional<std::string> certSubject() const;
    void setCertSubject(std::optional<std::string> v);
    std::optional<std::string> certStartDate() const;
    void setCertStartDate(std::optional<std::string> v);
    std::optional<std::string> certExpireDate() const;
    void setCertExpireDate(std::optional<std::string> v);
    std::optional<std::vector<uint8_t>> trustedCertificate() const;
    void setTrustedCertificate(std::optional<std::vector<uint8_t>> v);

    // The FTP test, then trust, subject, start and end of the certificate.
    bool isEqualTo(const CHostObject& other) const override;

private:
    bool isTrustHost_ = false;
    std::optional<std::string> certSubject_;
    std::optional<std::string> certStartDate_;
    std::optional<std::string> certExpireDate_;
    std::optional<std::vector<uint8_t>> trustedCertificate_;
};
