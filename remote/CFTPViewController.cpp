/*
 * Decides which task error codes close a level of the FTP server browser.
 */
#include "remote/CFTPViewController.h"

#include "transfer/TaskErrorCode.h"

bool CFTPBrowserTraits::closesLevel(uint64_t code) {
    using C = TaskErrorCode;
    return code == C::kList || code == C::kLogin || code == C::kTimeout || code == C::kUnreachable ||
           code == C::kNameLookup;
}
