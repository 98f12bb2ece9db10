#pragma once
#include "transfer/CFTPRenameConfig.h"
#include "transfer/CFTPSOperation.h"

// Renames one remote entry over TLS; a refused certificate fails it.
class CFTPSRenameConfig : public CFTPSOperation<CFTPRenameConfig> {
public:
    // 0 done, -1 failed (the task's code says why).
    int ftpsRename();
};
