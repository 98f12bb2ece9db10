#include "remote/CFTPSViewController.h"

#include "platform/services/Bundle.h"
#include "transfer/TaskErrorCode.h"

bool CFTPSBrowserTraits::closesLevel(uint64_t code) {
    using C = TaskErrorCode;
    return code == C::kList || code == C::kLogin || code == C::kTimeout || code == C::kUnreachable ||
           code == C::kNameLookup;
}

std::string CFTPSViewController::certificateMessage(const CFTPSHost& host,
                                                    const std::optional<CFTPSConfig::CertificateInfo>& certificate) {
    std::string subject = host.certSubject().value_or(certificate ? certificate->subject : std::string());
    std::string message = platform::Bundle::format(localized("Alert_Message_Certificate_Key"), subject);
    const auto start = host.certStartDate().value_or(certificate ? certificate->startDate : std::string());
    const auto end = host.certExpireDate().value_or(certificate ? certificate->expireDate : std::string());
    if (!start.empty() || !end.empty()) {
        message += "\n" + platform::Bundle::format(localized("Alert_Message_Certificate_Validity_Key"), start, end);
    }
    message += "\n" + platform::Bundle::format(localized("Alert_Message_Certificate_Fingerprint_Key"),
                                               certificate && !certificate->fingerprint.empty()
                                                   ? certificate->fingerprint
                                                   : localized("Alert_Message_Certificate_NoFingerprint_Key"));
    return message;
}

void CFTPSViewController::didTaskRecvCertConfig(const std::shared_ptr<CFTPSTask>& task,
                                                const std::shared_ptr<CFTPSConfig>& operation) {
    if (!operation) return;
    std::shared_ptr<CFTPSHost> host = task ? std::dynamic_pointer_cast<CFTPSHost>(task->hostObject()) : nullptr;
    if (!host) host = hostObject();
    const std::string message = host ? certificateMessage(*host, operation->presentedCertificate())
                                     : certificateMessage(CFTPSHost(), operation->presentedCertificate());
    auto alert = std::make_shared<platform::UIAlertView>(
        localized("Alert_Title_Info_Key"), message,
        std::static_pointer_cast<platform::UIAlertViewDelegate>(std::static_pointer_cast<CFTPSViewController>(
            shared_from_this())),
        localized("Alert_Button_No_Key"), std::vector<std::string>{localized("Alert_Button_Yes_Key")});
    alert->setTag(kCertificateAlertTag);
    questions_.emplace_back(alert, operation);
    if (!CAlertViewManager::sharedInstance()->registrationUserObject(alert, CAlertUserObject(operation))) {
        // No alert can be shown now (the lock screen is up): the listing
        // must not wait for an answer that cannot come.
        takeQuestion(*alert);
        operation->setUserOpt(CFTPSConfig::kUserOptRefuse);
    }
}

std::shared_ptr<CFTPSConfig> CFTPSViewController::takeQuestion(const platform::UIAlertView& alert) {
    for (auto it = questions_.begin(); it != questions_.end(); ++it) {
        if (it->first.lock().get() != &alert) continue;
        auto operation = it->second.lock();
        questions_.erase(it);
        return operation;
    }
    return nullptr;
}

void CFTPSViewController::questionEndedWithoutTrust(const std::shared_ptr<CFTPSConfig>& operation) {
    if (operation) operation->setUserOpt(CFTPSConfig::kUserOptRefuse);
    stopFileListLoading();
    // The level goes; the phone's first level takes its whole flow along.
    closeLevel();
}

void CFTPSViewController::alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) {
    if (alert.tag() != kCertificateAlertTag) {
        CServerFileViewController::alertViewClickedButtonAtIndex(alert, index);
        return;
    }
    auto operation = takeQuestion(alert);
    // Yes goes on only while the listing still waits for it.
    if (index != 0 && operation && operation->setUserOpt(CFTPSConfig::kUserOptTrust)) return;
    questionEndedWithoutTrust(operation);
}

void CFTPSViewController::alertViewDidDismissWithButtonIndex(platform::UIAlertView& alert, int64_t) {
    // Dismissed by code without an answer (the register emptied when the
    // lock screen went up or a file was handed over, or the question taken
    // down below): as No.
    if (alert.tag() != kCertificateAlertTag) return;
    bool open = false;
    for (const auto& question : questions_) open = open || question.first.lock().get() == &alert;
    if (open) questionEndedWithoutTrust(takeQuestion(alert));
}

void CFTPSViewController::didTaskListArray(const std::shared_ptr<CFTPTask>& task, const std::shared_ptr<FileList>& list) {
    // The listing ended while its question was still open (the background
    // time ran out, which refused it): the question is taken down, which
    // closes the level as No; the empty listing is not shown.
    std::vector<std::shared_ptr<platform::UIAlertView>> open;
    for (const auto& question : questions_) {
        if (auto alert = question.first.lock()) open.push_back(alert);
    }
    if (open.empty()) {
        questions_.clear();
        CServerFileViewController::didTaskListArray(task, list);
        return;
    }
    for (const auto& alert : open) {
        if (alert->isVisible()) {
            // Its dismissal reaches alertViewDidDismissWithButtonIndex.
            alert->dismissWithClickedButtonIndex(0, false);
        } else {
            CAlertViewManager::sharedInstance()->removeAlert(alert.get());
            questionEndedWithoutTrust(takeQuestion(*alert));
        }
    }
}
