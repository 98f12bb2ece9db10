#pragma once
#include "transfer/CFTPResultRecord.h"

class CFTPSTask;

// One event of an FTPS operation on its way to the main thread (see
// CFTPResultRecord for its fields and event types); a certificate question
// carries the waiting listing operation.
class CFTPSWrapperInterface : public CFTPResultRecord<CFTPSTask> {
public:
    using CFTPResultRecord<CFTPSTask>::CFTPResultRecord;
};
