/*
 * Loads the server's certificate data from the task's record, then runs the plain FTP rename.
 */
#include "transfer/CFTPSRenameConfig.h"

int CFTPSRenameConfig::ftpsRename() {
    if (!beginTLS()) return -1;
    return ftpRename();
}
