#pragma once
#include "transfer/CWrapperResultRecord.h"

class CFTPTask;

// One event of an FTP operation on its way to the main thread (see
// CWrapperResultRecord for its fields and event types).
class CFTPWrapperInterface : public CWrapperResultRecord<CFTPTask> {
public:
    using CWrapperResultRecord<CFTPTask>::CWrapperResultRecord;
};
