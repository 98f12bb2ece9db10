#pragma once
#include "transfer/CFTPListConfig.h"
#include "transfer/CFTPSOperation.h"

// Lists one remote folder over TLS. A certificate the check refuses leads to
// the trust question (the one FTPS operation that asks): trusted, the probe
// runs again with the certificate stored with the server record; refused,
// the listing ends with no entries and no error.
class CFTPSListConfig : public CFTPSOperation<CFTPListConfig> {
public:
    // The folder's entries; no entries and answer 0 when the user refused
    // the certificate.
    int ftpsList();
    void setupOpt(char* errorBuffer) override;

protected:
    // No data-connection commands in the probe of a secured listing.
    std::vector<std::string> tlsProbeCommands(const std::vector<std::string>& twinCommands) const override;
    bool asksTrust() const override { return true; }
};
