#pragma once
#include "transfer/CFTPMakeDirConfig.h"
#include "transfer/CFTPSOperation.h"

// Makes one remote folder over TLS; a refused certificate fails it.
class CFTPSMakeDirConfig : public CFTPSOperation<CFTPMakeDirConfig> {
public:
    // 0 done, -1 failed (the task's code says why).
    int ftpsMakeDir();
};
