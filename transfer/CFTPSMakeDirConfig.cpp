/*
 * Loads the server's certificate data from the task's record, then runs the plain FTP folder
 * creation.
 */
#include "transfer/CFTPSMakeDirConfig.h"

int CFTPSMakeDirConfig::ftpsMakeDir() {
    if (!beginTLS()) return -1;
    return ftpMakeDir();
}
