/*
 * Tells which SFTP task errors end the current folder level; after other codes the browser stays
 * on it.
 */
#include "remote/CSFTPViewController.h"

#include "transfer/TaskErrorCode.h"

bool CSFTPBrowserTraits::closesLevel(uint64_t code) {
    using C = TaskErrorCode;
    return code == C::kList || code == C::kTimeout || code == C::kUnreachable || code == C::kSession ||
           code == C::kAuthMethodRefused || code == C::kAuthFailed || code == C::kNameLookup;
}
