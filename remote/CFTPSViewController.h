#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "remote/CServerFileViewController.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPSWrapperDelegate.h"

class CFTPSViewController;

struct CFTPSBrowserTraits {
    using Browser = CFTPSViewController;
    using Host = CFTPSHost;
    using Task = CFTPTask;
    using Delegate = CFTPSWrapperDelegate;
    static constexpr uint64_t kServiceBit = CTaskObject::kModeFTPS;
    static std::shared_ptr<CFTPSWrapper> connector() { return CFTPSWrapper::shareFTPSWrapper(); }
    static bool closesLevel(uint64_t code);
};

// The browser of a saved FTPS server. Besides what every server browser does
// it asks the user whether to trust a certificate the check refused: the
// question shows the certificate's subject, its validity and its SHA-256
// fingerprint (the subject alone is the server's own choice and proves
// nothing), and the waiting listing goes on or ends with the answer. Yes is
// the only way on: a question that ends otherwise (No, taken down by code as
// the lock screen or a handed-over file empties the alert register, or its
// listing ended meanwhile, as when the background time runs out) closes the
// level as No does, and the next opening asks again. A question whose
// listing has ended is taken down; a Yes that comes too late counts as No.
class CFTPSViewController : public CServerFileViewController<CFTPSBrowserTraits> {
public:
    static constexpr int64_t kCertificateAlertTag = 2013052301;

    // The server's record (the level's hostObject).
    std::shared_ptr<CFTPSHost> ftpsHost() const { return hostObject(); }
    void setFtpsHost(std::shared_ptr<CFTPSHost> host) { setHostObject(std::move(host)); }

    // The certificate question's text for a host record and what the
    // operation saw of the certificate.
    static std::string certificateMessage(const CFTPSHost& host,
                                          const std::optional<CFTPSConfig::CertificateInfo>& certificate);

    void didTaskRecvCertConfig(const std::shared_ptr<CFTPSTask>& task,
                               const std::shared_ptr<CFTPSConfig>& operation) override;
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;
    void alertViewDidDismissWithButtonIndex(platform::UIAlertView& alert, int64_t index) override;
    void didTaskListArray(const std::shared_ptr<CFTPTask>& task, const std::shared_ptr<FileList>& list) override;

private:
    // Takes the question out of the open ones; its operation when it still exists.
    std::shared_ptr<CFTPSConfig> takeQuestion(const platform::UIAlertView& alert);
    // The question ended without a Yes that reached its listing: the listing
    // is refused and the level closes.
    void questionEndedWithoutTrust(const std::shared_ptr<CFTPSConfig>& operation);

    // Open questions: the alert and the waiting operation.
    std::vector<std::pair<std::weak_ptr<platform::UIAlertView>, std::weak_ptr<CFTPSConfig>>> questions_;
};
