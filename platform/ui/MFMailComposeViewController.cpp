#include "platform/ui/MFMailComposeViewController.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> gCanSendMail{false};
}

bool MFMailComposeViewController::canSendMail() { return gCanSendMail.load(); }
void MFMailComposeViewController::setCanSendMail(bool canSend) { gCanSendMail.store(canSend); }

void MFMailComposeViewController::finishWithResult(int64_t result) {
    auto keep = shared_from_this();
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinishWithResultError(*this, result, 0);
}

}  // namespace platform
