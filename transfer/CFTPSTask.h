#pragma once
#include "transfer/CFTPTask.h"

#include <memory>

class CServiceModule;
class CFTPSHost;

// An FTPS transfer (or browse operation): the FTP task run by the FTPS
// connector, with an FTPS server record. Same fields and archive keys as the
// FTP task; a chain's parts are FTPS tasks too.
class CFTPSTask : public CFTPTask {
public:
    CFTPSTask() = default;
    ~CFTPSTask() override = default;

    static constexpr const char* kArchiveClassName = "CFTPSTask";
    std::string archiveClassName() const override { return kArchiveClassName; }
    // The FTPS service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    // The server record as an FTPS record; empty when the task holds none
    // (or, from a damaged file, a record of another kind).
    std::shared_ptr<CFTPSHost> ftpsHostObject() const;
    uint64_t serviceModeBit() const override { return kModeFTPS; }
};
