/*
 * Loads the server's certificate data from the task's record, then runs the plain FTP delete.
 */
#include "transfer/CFTPSDeleteConfig.h"

int CFTPSDeleteConfig::ftpsDelete() {
    // Without an FTPS task and server record nothing is sent.
    if (!beginTLS()) return -1;
    return ftpDelete();
}
