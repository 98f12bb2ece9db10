/*
 * Runs the SFTP browser against an SSH server started by each test, from login to finished
 * download. The fixture turns the server's address, port and account into a host object and gives
 * it to a browser rooted at the server's folder. Tests then put the browser on screen, drive it
 * with console commands, and compare the screen, the navigation stack, the download queue and the
 * files on disk. Files a test expects in the first listing are written before the browser is
 * shown.
 */
#include "remote/CSFTPViewController.h"

#include <gtest/gtest.h>

#include "ServerBrowserTestSupport.h"
#include "support/SshdServer.h"
#include "transfer/TaskErrorCode.h"

using namespace platform;
using quilltest::SshdServer;
using B = CFileTableViewController;

namespace {

class CSFTPViewControllerTest : public quilltest::ServerBrowserTest {
protected:
    // An empty password stands for the server's own, so a test passes text here just to have the
    // login refused.
    std::shared_ptr<CSFTPViewController> browserOn(const SshdServer& server, const std::string& password = "") {
        auto host = std::make_shared<CSFTPHost>();
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setUserName(server.user());
        host->setUserPassword(password.empty() ? server.password() : password);
        host->setLoginType(SFTPLoginType::Password);
        auto browser = CSFTPViewController::create();
        browser->setHostObject(host);
        browser->setFolderPath(server.sftpPath());
        return browser;
    }
};

TEST_F(CSFTPViewControllerTest, ConsoleSessionListsEntersCreatesRenamesDeletesAndDownloads) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("docs/a.txt", "hello from a"));
    ASSERT_TRUE(server.writeFile("docs/old.txt", "old"));
    auto browser = browserOn(server);
    show(browser, B::kModeServerPhone);
    // The shared session works with server paths; these two callbacks let it look behind the
    // connection, at whether a path exists and what a file holds on the server's side.
    fileSession(server.sftpPath(),
                {[&](const std::string& p) { return FileManager::fileExistsAtPath(server.sftpFilePath(p)); },
                 [&](const std::string& p) { return server.readFile(p); }});
    EXPECT_EQ(std::dynamic_pointer_cast<CSFTPViewController>(nav->viewControllers()[1])->folderPath(),
              server.sftpPath() + "/docs");
}

TEST_F(CSFTPViewControllerTest, RefusedPasswordClosesThePhoneFlow) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto browser = browserOn(server, "not the password");
    show(browser, B::kModeServerPhone);
    EXPECT_NE(screen().find(CSFTPWrapper::stringErrorCode(TaskErrorCode::kAuthFailed)), std::string::npos)
        << screen();
    run("alert OK");
    // Confirming the alert takes down the whole presented flow, not just the message, so nothing
    // is left over the root.
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(CSFTPViewControllerTest, DownloadQueuesTheSelectedFilesOfTheWholeFolderButNoFolder) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("one.txt", "1"));
    ASSERT_TRUE(server.writeFile("two.txt", "22"));
    ASSERT_TRUE(server.writeFile("sub/x", "x"));
    auto browser = browserOn(server);
    show(browser, B::kModeServerPad);
    run("tap (edit)\n" + rowOf("one.txt") + "\n" + rowOf("two.txt") + "\n" + rowOf("sub"));
    // A folder can be marked like a file and counts here; it is dropped later, when the downloads
    // are queued.
    ASSERT_EQ(browser->getSelectedFiles().size(), 3u);
    // A search hides two of the marks: "one.txt" still goes, "sub" never.
    run("tap [Search]\ntype two\nreturn");
    ASSERT_EQ(browser->visibleList().size(), 1u);
    browser->dumpObjectsToDwonload();
    std::vector<std::string> queued;
    for (const auto& task : CTaskCenter::sharedTaskCenter()->downloadArray()) {
        // The masks strip the other mode bits, so the comparison covers service and direction
        // alone.
        EXPECT_EQ(task->taskMode() & (CTaskObject::kModeServiceMask | CTaskObject::kModeDirectionMask), 18432u);
        queued.push_back(task->stringTaskFileName().value_or(""));
    }
    // Sorting keeps the check independent of the order in which the tasks were queued.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{"one.txt", "two.txt"}));
    ASSERT_TRUE(waitForDownload("one.txt") && waitForDownload("two.txt"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(documentsFile("sub")));
}

}  // namespace

// A folder left with Back ends with its level and its listing: the level it
// was opened from does not keep it (a long folder's listing held tens of
// megabytes for a screen no longer shown).
TEST_F(CSFTPViewControllerTest, AFolderLeftWithBackIsNotKeptWithItsListing) {
    SshdServer server;
    QUILL_START_SERVER(server);
    for (const char* name : {"many/a.txt", "many/b.txt", "many/c.txt"}) ASSERT_TRUE(server.writeFile(name, name));
    auto browser = browserOn(server);
    show(browser, B::kModeServerPhone);
    run(rowOf("many"));
    auto level = std::dynamic_pointer_cast<CSFTPViewController>(top());
    ASSERT_TRUE(level && level != browser);
    ASSERT_EQ(level->fileArray()->size(), 3u) << screen();
    // Two weak pointers are watched because a listing entry could outlive its level if something
    // else held it.
    std::weak_ptr<CSFTPViewController> left = level;
    std::weak_ptr<CFileObject> entry = level->fileArray()->front();
    // The test's own strong pointer has to go before Back, or it would keep the level alive and
    // the expiry checks below would fail.
    level.reset();
    run("back");
    EXPECT_EQ(top(), browser);
    // The parent browser is still alive here, so this shows that the parent does not own the level
    // it opened.
    EXPECT_TRUE(left.expired());
    EXPECT_TRUE(entry.expired());
    // The folder opens again as a new level with its listing.
    run(rowOf("many"));
    auto again = std::dynamic_pointer_cast<CSFTPViewController>(top());
    ASSERT_TRUE(again && again != browser);
    EXPECT_EQ(again->fileArray()->size(), 3u);
    // While the folder is open, the parent does find its current level, and it is the new one.
    EXPECT_EQ(browser->subFolderViewController(), again);
}
