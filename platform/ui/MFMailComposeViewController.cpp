/*
 * Keeps the mail switch in the current owner and passes the composer's result to its delegate,
 * with error 0.
 */
#include "platform/ui/MFMailComposeViewController.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedSetting.h"

namespace platform {

struct MFMailComposeViewController::CanSendMailSetting : OwnedSetting<bool> {};

bool MFMailComposeViewController::canSendMail() { return InstanceOwner::shared<CanSendMailSetting>()->get(); }
void MFMailComposeViewController::setCanSendMail(bool canSend) { InstanceOwner::shared<CanSendMailSetting>()->set(canSend); }

void MFMailComposeViewController::finishWithResult(int64_t result) {
    // Holds the composer alive through the call, as the delegate may release the last other
    // reference.
    auto keep = shared_from_this();
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinishWithResultError(*this, result, 0);
}

}  // namespace platform
