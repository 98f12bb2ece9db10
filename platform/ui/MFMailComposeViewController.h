#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"

namespace platform {

class MFMailComposeViewController;

// Told when the user leaves the composer.
class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResultError(MFMailComposeViewController&, int64_t /*result*/,
                                                               int64_t /*error*/) {}
};

// The mail composer: a screen that keeps the subject, body and recipients it
// was given. Whether the device has a mail account is a switch (tests, the
// console); finishWithResult stands for the user's send or cancel.
class MFMailComposeViewController : public UIViewController {
public:
    static constexpr int64_t kResultCancelled = 0;
    static constexpr int64_t kResultSaved = 1;
    static constexpr int64_t kResultSent = 2;
    static constexpr int64_t kResultFailed = 3;

    // Whether mail is set up, a setting of the current owner.
    struct CanSendMailSetting;
    static bool canSendMail();
    static void setCanSendMail(bool canSend);

    void setSubject(const std::string& subject) { subject_ = subject; }
    const std::string& subject() const { return subject_; }
    void setMessageBodyIsHTML(const std::string& body, bool isHTML) {
        body_ = body;
        bodyIsHTML_ = isHTML;
    }
    const std::string& messageBody() const { return body_; }
    bool messageBodyIsHTML() const { return bodyIsHTML_; }
    void setToRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::vector<std::string>& toRecipients() const { return recipients_; }

    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    // The user sends, saves or cancels: the delegate is told the result.
    void finishWithResult(int64_t result);

private:
    std::string subject_;
    std::string body_;
    bool bodyIsHTML_ = false;
    std::vector<std::string> recipients_;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
};

}  // namespace platform
