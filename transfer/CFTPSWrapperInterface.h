#pragma once
#include "transfer/CWrapperResultRecord.h"

class CFTPSTask;

// One event of an FTPS operation on its way to the main thread (see
// CWrapperResultRecord for its fields and event types); a certificate
// question carries the waiting listing operation.
class CFTPSWrapperInterface : public CWrapperResultRecord<CFTPSTask> {
public:
    using CWrapperResultRecord<CFTPSTask>::CWrapperResultRecord;
};
