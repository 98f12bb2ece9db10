#pragma once
#include "transfer/CFTPResultRecord.h"

class CFTPTask;

// One event of an FTP operation on its way to the main thread (see
// CFTPResultRecord for its fields and event types).
class CFTPWrapperInterface : public CFTPResultRecord<CFTPTask> {
public:
    using CFTPResultRecord<CFTPTask>::CFTPResultRecord;
};
