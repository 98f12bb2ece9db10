/*
 * Checks the FTPS browser against a vsftpd server that insists on TLS, from the certificate
 * question to what becomes of the answer. A test starts the server, saves a host record and shows
 * a browser on it, whose first listing stops at the question. Yes lets the listing go on and
 * stores the trust in the record, No leaves the level, and a question that vanishes unanswered
 * must still end the listing. The host record is the state that browser and test share.
 */
#include "remote/CFTPSViewController.h"

#include <gtest/gtest.h>

#include "ServerBrowserTestSupport.h"
#include "core/CHostObject.h"
#include "support/VsftpdServer.h"
#include "transfer/FtpsTestSupport.h"

using namespace platform;
using quilltest::VsftpdServer;
using B = CFileTableViewController;
using ftpstest::sha256Pairs;

namespace {

class CFTPSViewControllerTest : public quilltest::ServerBrowserTest {
protected:
    void SetUp() override {
        ServerBrowserTest::SetUp();
        VsftpdServer::Options options;
        options.tls = VsftpdServer::Tls::Explicit;
        // Plain sessions are refused, so a listing that succeeds has gone through TLS.
        options.requireTls = true;
        options.homeFiles = {{"secret.txt", "s"}};
        // Only built here. Tests start it before they call savedHost(), which copies its port.
        server = std::make_unique<VsftpdServer>(options);
    }
    // A saved record of the server (the trust answer is stored in it).
    std::shared_ptr<CFTPSHost> savedHost() {
        auto host = std::make_shared<CFTPSHost>();
        host->setHostAddress(server->host());
        host->setHostPort(static_cast<uint64_t>(server->port()));
        host->setUserName(server->user());
        host->setUserPassword(server->password());
        // Saved at once, so that the record has a file to which the answer can be written and from
        // which it can be read again.
        EXPECT_TRUE(host->coverSaveToFile());
        return host;
    }
    std::shared_ptr<CFTPSViewController> browserOn(const std::shared_ptr<CFTPSHost>& host) {
        auto browser = CFTPSViewController::create();
        browser->setHostObject(host);
        return browser;
    }
    std::unique_ptr<VsftpdServer> server;
};

TEST_F(CFTPSViewControllerTest, TheQuestionShowsSubjectAndFingerprintAndYesIsRemembered) {
    QUILL_START_SERVER(*server);
    auto host = savedHost();
    auto browser = browserOn(host);
    show(browser, B::kModeServerPad);
    const std::string text = screen();
    EXPECT_NE(text.find("alert: " + B::localized("Alert_Title_Info_Key")), std::string::npos) << text;
    // Read from the test's own record, which the browser shares and the connection fills in.
    EXPECT_NE(text.find(host->certSubject().value_or("(no subject)")), std::string::npos) << text;
    EXPECT_NE(text.find(sha256Pairs(server->certificateDer())), std::string::npos) << text;

    run("alert Yes");
    EXPECT_TRUE(find(*browser, "secret.txt")) << screen();
    // Loads a second object from the file, so the checks show that the answer was saved and not
    // merely kept in memory.
    auto stored = std::dynamic_pointer_cast<CFTPSHost>(
        CHostObject::hostObjectWithSavedFile(host->hostGUUID().value_or(""), {CFTPSHost::kArchiveClassName}));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isTrustHost());
    auto der = server->certificateDer();
    // The whole certificate is stored, not just its fingerprint; it is copied into a byte vector
    // for the comparison.
    EXPECT_EQ(stored->trustedCertificate(), std::vector<uint8_t>(der.begin(), der.end()));

    // The next listing asks nothing.
    run("pull");
    EXPECT_FALSE(DialogView::topDialog()) << screen();
    EXPECT_TRUE(find(*browser, "secret.txt"));
}

TEST_F(CFTPSViewControllerTest, NoPopsTheLevelAndTrustsNothing) {
    QUILL_START_SERVER(*server);
    auto host = savedHost();
    show(browserOn(host), B::kModeServerPad);
    ASSERT_TRUE(DialogView::topDialog()) << screen();
    run("alert No");
    EXPECT_EQ(nav->topViewController(), root);
    // The refusal must leave the shared record as untrusted as before.
    EXPECT_FALSE(host->isTrustHost());
    EXPECT_FALSE(DialogView::topDialog()) << "a refusal shows no error" << screen();
}

TEST_F(CFTPSViewControllerTest, AQuestionDismissedWithoutAnAnswerEndsTheWaitingListing) {
    QUILL_START_SERVER(*server);
    auto host = savedHost();
    auto browser = browserOn(host);
    show(browser, B::kModeServerPhone);
    ASSERT_TRUE(DialogView::topDialog()) << screen();
    // The lock screen empties the alert register.
    CAlertViewManager::sharedInstance()->removeAllAlert();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browser->isLoadingViewShown(); }, 30))
        << "the listing does not wait for ever";
    // A question that goes away must not count as a Yes.
    EXPECT_FALSE(host->isTrustHost());
}

}  // namespace
