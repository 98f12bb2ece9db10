// A person's session through the console on a phone: a new FTP server added
// from the server list's toolbar, opened, listed and closed, then opened again
// (the same flow comes back); an SFTP server whose key has a passphrase asks
// for it, a wrong one warns and opens nothing, the right one lists the server.
#include <gtest/gtest.h>

#include "Common/ImportExportKey/KeyTestSupport.h"
#include "ServerBrowserTestSupport.h"
#include "core/CMostRecentTouch.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "remote/CFTPViewController.h"
#include "remote/CSFTPViewController.h"
#include "remote/CServerListViewController.h"
#include "support/SshdServer.h"
#include "support/VsftpdServer.h"
#include "transfer/CSFTPHost.h"

using namespace platform;
using quilltest::SshdServer;
using quilltest::VsftpdServer;

namespace {

class ServerListConsoleSession : public quilltest::ServerBrowserTest {
protected:
    void SetUp() override {
        ServerBrowserTest::SetUp();
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Phone);
        list = CServerListViewController::initViewController();
        list->setControllerMode(CServerListViewController::kModeHomeMenu);
        list->setSupportServerType("FTP");
        nav = std::make_shared<CNavigationController>(list);
        window = showInWindow(nav);
        finishAnimations();
    }
    void TearDown() override {
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        ServerBrowserTest::TearDown();
    }

    // Runs console commands, then the main loop until the screen shows the
    // text (or the time-out passes).
    std::string runUntilShown(const std::string& script, const std::string& wanted) {
        std::string out = run(script);
        RunLoop::main().runUntil([&] { return driver.screenText().find(wanted) != std::string::npos; }, 30);
        RunLoop::main().advanceBy(0.5);
        driver.settle();
        return out;
    }
    std::string rowOfServer(const std::string& name) {
        const auto& rows = list->dataSourceArr();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->hostName() == name) return "row " + std::to_string(i);
        }
        return "row 99";
    }

    std::shared_ptr<CServerListViewController> list;
};

TEST_F(ServerListConsoleSession, AddOpenAndReopenAnFtpServerThenAnSftpServerBehindAPassphrase) {
    VsftpdServer::Options ftpOptions;
    ftpOptions.homeFiles = {{"shared/report.txt", "r"}};
    VsftpdServer ftp(ftpOptions);
    QUILL_START_SERVER(ftp);
    SshdServer::Options sshOptions;
    sshOptions.methods = SshdServer::kPublicKey;
    sshOptions.acceptSshRsa = true;  // the SSH library signs with RSA and SHA-1
    SshdServer sshd(sshOptions);
    QUILL_START_SERVER(sshd);
    ASSERT_TRUE(sshd.writeFile("notes.txt", "n"));

    // The list starts empty.
    EXPECT_NE(screen().find("No server yet"), std::string::npos) << screen();

    std::string out = run("tap New Server\ntap FTP\n"
                          "tap Name\ntype Team FTP\n"
                          "tap Host\ntype " + ftp.host() + "\n"
                          "tap Port\nclear\ntype " + std::to_string(ftp.port()) + "\n"
                          "tap User name\ntype " + ftp.user() + "\n"
                          "tap Password\ntype " + ftp.password() + "\n"
                          "tap Save\n");
    EXPECT_EQ(out.find("! "), std::string::npos) << out;
    ASSERT_EQ(nav->topViewController(), list) << screen();
    EXPECT_NE(screen().find("Team FTP | 127.0.0.1"), std::string::npos) << screen();

    // Open: the browser comes up in a flow of its own and lists the server.
    out = runUntilShown(rowOfServer("Team FTP"), ": shared");
    auto flow = std::dynamic_pointer_cast<CNavigationController>(nav->presentedViewController());
    ASSERT_TRUE(flow) << out << screen();
    auto browser = std::dynamic_pointer_cast<CFTPViewController>(flow->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_NE(screen().find(": shared"), std::string::npos) << screen();
    EXPECT_NE(screen().find("title: Team FTP"), std::string::npos) << screen();

    // Close it, open the server again: the same flow and browser come back.
    out = run("tap (close)");
    finishAnimations();
    EXPECT_FALSE(nav->presentedViewController()) << out << screen();
    out = runUntilShown(rowOfServer("Team FTP"), ": shared");
    EXPECT_EQ(nav->presentedViewController(), flow) << out;
    EXPECT_EQ(flow->topViewController(), browser);
    run("tap (close)");
    finishAnimations();

    // An SFTP server whose key has a passphrase.
    const std::string keyFolder = CSFTPHost::defaultKeyFileDirectory();
    ASSERT_TRUE(FileManager::createDirectory(keyFolder));
    const std::string key = keytest::copyFixture("rsa-pem-encrypted.key", keyFolder, "deploy.pem");
    ASSERT_TRUE(sshd.authorizeKey(keytest::sshKeygenPublicKey(key, keytest::kPass) + " deploy"));
    auto host = std::make_shared<CSFTPHost>();
    host->setHostName("Deploy box");
    host->setHostType(CHostObject::kHostTypeSFTP);
    host->setHostAddress(sshd.host());
    host->setHostPort(static_cast<uint64_t>(sshd.port()));
    host->setUserName(sshd.user());
    host->setDefaultRemotePath(sshd.sftpPath());
    host->setLoginType(SFTPLoginType::PrivateKey);
    host->setKeyfileName("deploy.pem");
    ASSERT_TRUE(host->coverSaveToFile());
    list->refreshAllData();
    finishAnimations();

    out = run(rowOfServer("Deploy box"));
    EXPECT_NE(screen().find("Enter the passphrase of the key"), std::string::npos) << out << screen();
    out = run("type not-the-passphrase\nalert OK");
    EXPECT_NE(screen().find("message: " + Bundle::mainBundle().localizedString("IK_Input_Correct_Passphrase_Again_Key",
                                                                               "InfoPlist")),
              std::string::npos)
        << out << screen();
    run("alert OK");
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(out.find(keytest::kPass), std::string::npos);

    // The right passphrase opens the browser as any server's: in a flow of
    // its own, left with its close button.
    out = runUntilShown(rowOfServer("Deploy box") + "\ntype " + std::string(keytest::kPass) + "\nalert OK",
                        ": notes.txt");
    auto keyFlow = std::dynamic_pointer_cast<CNavigationController>(nav->presentedViewController());
    ASSERT_TRUE(keyFlow) << out << screen();
    auto sftp = std::dynamic_pointer_cast<CSFTPViewController>(keyFlow->topViewController());
    ASSERT_TRUE(sftp) << out << screen();
    EXPECT_NE(rowLine("notes.txt"), "") << screen() << sshd.log();
    out = run("tap (close)");
    finishAnimations();
    EXPECT_FALSE(nav->presentedViewController()) << out << screen();
    EXPECT_EQ(nav->topViewController(), list) << out;
}

}  // namespace
