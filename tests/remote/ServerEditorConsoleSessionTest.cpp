// A person's session through the console: a new SFTP server whose PuTTY key
// is chosen and converted in the key picker, saved; the saved definition then
// lists a real sshd through the SFTP browser, logging in with that key.
#include <gtest/gtest.h>

#include "Common/ImportExportKey/KeyTestSupport.h"
#include "ServerBrowserTestSupport.h"
#include "remote/CNewServerViewController.h"
#include "remote/CSFTPViewController.h"
#include "support/SshdServer.h"
#include "transfer/CSFTPHost.h"

using namespace platform;
using quilltest::SshdServer;

namespace {

class ServerEditorConsoleSession : public quilltest::ServerBrowserTest {};

TEST_F(ServerEditorConsoleSession, NewSftpServerWithAConvertedPuttyKeyListsTheServer) {
    SshdServer::Options options;
    options.methods = SshdServer::kPublicKey;
    options.acceptSshRsa = true;  // the SSH library signs with RSA and SHA-1
    SshdServer server(options);
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("hello.txt", "hi"));
    const std::string ppk = keytest::fixture("rsa-putty-v2-encrypted.ppk");
    ASSERT_TRUE(server.authorizeKey(keytest::puttyPublicKey(ppk) + " deploy"));
    const std::string keyFolder = Container::documentsPath() + "/.KeyFiles";
    ASSERT_TRUE(FileManager::createDirectory(keyFolder + "/team"));
    keytest::copyFixture("rsa-putty-v2-encrypted.ppk", keyFolder + "/team", "deploy.ppk");

    // The editor opened as the server list's new-server item opens it.
    root = std::make_shared<UIViewController>();
    root->setTitle("Servers");
    auto list = std::make_shared<CNavigationController>(root);
    nav = list;
    window = showInWindow(list);
    auto editor = CNewServerViewController::initViewController();
    editor->setControllerMode(CNewServerViewController::kFormMode);
    list->pushViewController(editor, false);
    waitIdle();

    std::string out = run("tap SFTP\n"
                          "tap Name\ntype Deploy box\n"
                          "tap Host\ntype " + server.host() + "\n"
                          "tap Remote folder\nclear\ntype " + server.sftpPath() + "\n"
                          "tap Port\nclear\ntype " + std::to_string(server.port()) + "\n"
                          "tap User name\ntype " + server.user() + "\n"
                          "tap Private Key\n"
                          "tap Choose a key file\n");
    EXPECT_EQ(out.find("! "), std::string::npos) << out;
    ASSERT_NE(screen().find("title: Choose a Private Key"), std::string::npos) << screen();

    EXPECT_NE(rowLine("team"), "row 0: team") << screen();
    out = run("row 0\n"    // the team folder
              "row 0\n"    // its deploy.ppk
              "alert Continue\n"
              "type " + std::string(keytest::kPass) + "\n"
              "alert OK\n"
              "alert OK\n");
    EXPECT_EQ(out.find("! "), std::string::npos) << out;
    EXPECT_NE(out.find("The key was converted."), std::string::npos) << out;
    EXPECT_NE(screen().find("deploy.pem"), std::string::npos) << "the key row names the new key\n" << screen();

    out = run("tap Save\n");
    EXPECT_EQ(out.find("! "), std::string::npos) << out;
    EXPECT_EQ(list->topViewController(), root) << screen();

    // The one saved definition, read back as the server list reads it.
    auto names = FileManager::contentsOfDirectory(CHostObject::hostConfPath());
    ASSERT_TRUE(names && names->size() == 1u);
    auto record = std::dynamic_pointer_cast<CSFTPHost>(CHostObject::hostObjectWithSavedFile(
        names->front(), {CSFTPHost::kArchiveClassName}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->loginType(), SFTPLoginType::PrivateKey);
    EXPECT_EQ(record->keyfileName(), "deploy.pem") << "copied to the top of the key folder";
    EXPECT_TRUE(FileManager::fileExistsAtPath(record->keyFilePath()));
    EXPECT_FALSE(record->userPassword());

    // The converted key keeps the passphrase it was read with; the server
    // list asks for it before it opens the browser.
    record->setKeyfilePassphrase(std::string(keytest::kPass));
    auto browser = CSFTPViewController::create();
    browser->setHostObject(record);
    browser->setFolderPath(server.sftpPath());
    show(browser, CFileTableViewController::kModeServerPad);
    EXPECT_NE(rowLine("hello.txt"), "") << screen() << server.log();
}

}  // namespace
