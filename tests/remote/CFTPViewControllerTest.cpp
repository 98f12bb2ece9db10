/*
 * Runs the FTP browser against a local vsftpd server, a closed port or a socket that stays silent,
 * and checks the screen, the files on the server and the navigation stack afterwards. A running
 * server becomes a host record through hostOf, the host becomes a browser through browserOn, and
 * show puts that browser on screen in a chosen mode. Scripts passed to run, or the shared
 * fileSession, then drive it. The later tests are about levels that must close, at once or only
 * when they next appear.
 */
#include "remote/CFTPViewController.h"

#include <gtest/gtest.h>

#include "ServerBrowserTestSupport.h"
#include "core/CMostRecentTouch.h"
#include "support/LoopbackSocket.h"
#include "support/VsftpdServer.h"
#include "transfer/TaskErrorCode.h"

using namespace platform;
using quilltest::VsftpdServer;
using B = CFileTableViewController;

namespace {

class CFTPViewControllerTest : public quilltest::ServerBrowserTest {
protected:
    // An empty password argument means the server's own password, so an empty one cannot be
    // requested through this helper. Any other text goes into the host as it stands, which is how
    // the refused log-in is provoked.
    std::shared_ptr<CFTPHost> hostOf(const VsftpdServer& server, const std::string& password = "") {
        auto host = std::make_shared<CFTPHost>();
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setUserName(server.user());
        host->setUserPassword(password.empty() ? server.password() : password);
        return host;
    }
    std::shared_ptr<CFTPViewController> browserOn(std::shared_ptr<CFTPHost> host) {
        auto browser = CFTPViewController::create();
        browser->setHostObject(std::move(host));
        return browser;
    }
};

TEST_F(CFTPViewControllerTest, ConsoleSessionListsEntersCreatesRenamesDeletesAndDownloads) {
    VsftpdServer::Options options;
    options.homeFiles = {{"docs/a.txt", "hello from a"}, {"docs/old.txt", "old"}, {"top.bin", "t"}};
    VsftpdServer server(options);
    QUILL_START_SERVER(server);
    auto browser = browserOn(hostOf(server));
    show(browser, B::kModeServerPad);
    EXPECT_EQ(browser->folderPath(), "/") << "a first level without a folder lists the root";
    EXPECT_NE(screen().find(": top.bin"), std::string::npos) << screen();
    // The two callbacks look straight into the server's home folder, so the session compares its
    // steps with what is on disk and not only with what the browser lists.
    fileSession("/", {[&](const std::string& p) { return FileManager::fileExistsAtPath(server.homeFilePath(p)); },
                      [&](const std::string& p) { return server.readHomeFile(p); }});
}

// Every listing sorted on a worker (the bound lowered to one entry): the same
// session shows the same rows, highlights the new folder and opens it, and
// shows the renamed entry.
TEST_F(CFTPViewControllerTest, ASessionWhoseListingsAreSortedOnTheWorkerShowsTheSame) {
    // The bound is set on the class, not on one browser, and before show, so that the very first
    // listing already takes the worker path.
    B::setSortOffMainFrom(1);
    VsftpdServer::Options options;
    options.homeFiles = {{"docs/a.txt", "hello from a"}, {"docs/old.txt", "old"}, {"top.bin", "t"}};
    VsftpdServer server(options);
    QUILL_START_SERVER(server);
    auto browser = browserOn(hostOf(server));
    show(browser, B::kModeServerPhone);
    EXPECT_FALSE(browser->isLoadingViewShown());
    EXPECT_NE(screen().find(": top.bin"), std::string::npos) << screen();
    fileSession("/", {[&](const std::string& p) { return FileManager::fileExistsAtPath(server.homeFilePath(p)); },
                      [&](const std::string& p) { return server.readHomeFile(p); }});
}

TEST_F(CFTPViewControllerTest, UploadToModeUploadsTheQueuedLocalFile) {
    VsftpdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(FileManager::writeAtomically(documentsFile("local.txt"), std::string_view("up")));
    auto file = std::make_shared<CFileObject>();
    file->setStringFileName("local.txt");
    file->setStringFilePath(Container::documentsPath());
    file->setFileFlag(0x20000000);
    // Nothing is handed to the browser itself: the file waits in the shared task centre, and the
    // Upload tap has to find it there.
    CTaskCenter::sharedTaskCenter()->addFileObjToFileQueue(file);

    auto browser = browserOn(hostOf(server));
    show(browser, B::kModeUploadTo);
    EXPECT_EQ(browser->bars().toolbarStyle(), 3);
    std::string out = run("tap Upload\nalert OK");
    // The transfer goes on after the alert is answered, so the run loop turns until both
    // conditions hold. The file alone could be there while it is still being written, and an empty
    // upload array alone would not show that anything arrived.
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        return CTaskCenter::sharedTaskCenter()->uploadArray().empty() &&
               FileManager::fileExistsAtPath(server.homeFilePath("local.txt"));
    }, 60)) << out;
    EXPECT_EQ(server.readHomeFile("local.txt"), "up");
}

TEST_F(CFTPViewControllerTest, FatalErrorsCloseTheLevelAndOperationErrorsListAgain) {
    VsftpdServer::Options options;
    options.homeFiles = {{"gone.txt", "x"}, {"stay.txt", "y"}};
    VsftpdServer server(options);
    QUILL_START_SERVER(server);

    // A wrong password (6) pops the pad level back to the server list.
    auto refused = browserOn(hostOf(server, "wrong password"));
    // The log-in is refused while show is waiting, so the alert is expected on screen as soon as
    // it returns.
    show(refused, B::kModeServerPad);
    EXPECT_NE(screen().find(CFTPWrapper::stringErrorCode(TaskErrorCode::kLogin)), std::string::npos) << screen();
    run("alert OK");
    EXPECT_EQ(nav->topViewController(), root);

    // A rename of a file removed behind the browser's back (3): alert, the
    // folder is listed again and the level stays.
    auto browser = browserOn(hostOf(server));
    show(browser, B::kModeServerPad);
    // The row has to be listed before the file is removed, otherwise its absence later would prove
    // nothing.
    ASSERT_TRUE(find(*browser, "gone.txt"));
    // Removing the file on disk leaves the browser with a stale row. The rename is therefore still
    // offered, reaches the server and fails there.
    ASSERT_EQ(::unlink(server.homeFilePath("gone.txt").c_str()), 0);
    std::string out = run("tap (edit)\n" + rowOf("gone.txt") + "\ntap Rename\nclear\ntype back.txt\nalert OK");
    EXPECT_NE(screen().find(CFTPWrapper::stringErrorCode(TaskErrorCode::kRename)), std::string::npos) << out;
    run("alert OK");
    // The new listing arrives some time after the alert is closed. The stale row going away is the
    // sign that it has come.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return find(*browser, "gone.txt") == nullptr; }, 30))
        << "listed again";
    EXPECT_EQ(top(), browser);
    EXPECT_TRUE(find(*browser, "stay.txt"));
}

TEST_F(CFTPViewControllerTest, ClosedPortOnThePhoneDismissesTheFlowAndForgetsTheRecentBrowser) {
    // The port is a free one, so nothing should be listening on it and the connection attempt ends
    // in kUnreachable.
    const int port = quilltest::ServerProcess::freeLoopbackPort();
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress("127.0.0.1");
    host->setHostPort(static_cast<uint64_t>(port));
    host->setUserName("nobody");
    CMostRecentTouch::sharedRecent().cleanupMostRecent();
    // One record is put in after the clean-up, so that the empty array at the end shows the
    // browser's failure removed it.
    CMostRecentTouch::sharedRecent().setMostRecentArr({std::make_shared<CMostRecentRecord>()});
    auto browser = browserOn(host);
    show(browser, B::kModeServerPhone);
    EXPECT_NE(screen().find(CFTPWrapper::stringErrorCode(TaskErrorCode::kUnreachable)), std::string::npos)
        << screen();
    run("alert OK");
    EXPECT_FALSE(root->presentedViewController()) << "the whole flow is dismissed";
    EXPECT_TRUE(CMostRecentTouch::sharedRecent().mostRecentArr().empty());
}

TEST_F(CFTPViewControllerTest, AnErrorBeforeTheFirstAppearanceClosesTheLevelWhenItAppears) {
    auto browser = browserOn(std::make_shared<CFTPHost>());
    browser->setControllerMode(B::kModeServerPad);
    auto task = std::make_shared<CFTPTask>();
    task->setErrorCode(TaskErrorCode::kNameLookup);
    // The error is delivered by hand while the browser is in no navigation stack, so there is
    // nothing to pop yet. It is remembered in isBack and acted on when the level appears.
    browser->didTaskErrorMessage(task, "no such name");
    EXPECT_TRUE(browser->isBack());
    root = std::make_shared<UIViewController>();
    nav = std::make_shared<CNavigationController>(root);
    window = showInWindow(nav);
    nav->pushViewController(browser, true);
    // The push has to finish before the level counts as shown; settling afterwards lets the pop
    // that this sets off run as well.
    finishAnimations();
    driver.settle();
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(CFTPViewControllerTest, ClosingALevelThatIsNotOnTopWaitsUntilItAppearsAgain) {
    // A server that takes the connection and never greets: both levels keep
    // waiting for their listings while the test closes one of them.
    int port = 0;
    auto silent = quilltest::LoopbackSocket::listen(&port);
    ASSERT_TRUE(silent);
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress("127.0.0.1");
    host->setHostPort(static_cast<uint64_t>(port));
    auto parent = browserOn(host);
    parent->setControllerMode(B::kModeServerPad);
    auto child = browserOn(host);
    child->setControllerMode(B::kModeServerPad);
    root = std::make_shared<UIViewController>();
    nav = std::make_shared<CNavigationController>(root);
    window = showInWindow(nav);
    nav->pushViewController(parent, false);
    nav->pushViewController(child, false);
    driver.settle();
    // The child covers the parent here. Popping at this moment would take away the child, a level
    // that did not fail, so the close has to wait.
    parent->closeLevel();
    EXPECT_EQ(nav->topViewController(), child) << "the level on top is not the one that failed";
    // One pop by the test ends two levels back: the child goes, the parent appears, and its
    // pending close takes it away too.
    nav->popViewControllerAnimated(false);
    driver.settle();
    EXPECT_EQ(nav->topViewController(), root) << "the failed level closes as it comes back";

}

}  // namespace
