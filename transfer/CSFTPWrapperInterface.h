#pragma once
#include "transfer/CWrapperResultRecord.h"

class CSFTPTask;

// One event of an SFTP operation on its way to the main thread (see
// CWrapperResultRecord for its fields and event types); the certificate
// question never occurs.
class CSFTPWrapperInterface : public CWrapperResultRecord<CSFTPTask> {
public:
    using CWrapperResultRecord<CSFTPTask>::CWrapperResultRecord;
};
