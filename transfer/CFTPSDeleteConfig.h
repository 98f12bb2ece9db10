#pragma once
#include "transfer/CFTPDeleteConfig.h"
#include "transfer/CFTPSOperation.h"

// Deletes remote entries over TLS; a refused certificate fails it.
class CFTPSDeleteConfig : public CFTPSOperation<CFTPDeleteConfig> {
public:
    // 0 done, -1 failed (the task's code says why).
    int ftpsDelete();
};
