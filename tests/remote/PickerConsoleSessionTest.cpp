// A person's sessions through the console with the location picker, opened
// as the local file browser opens it: a queued local file uploaded through
// the server list into a folder of a real FTP server, and a Dropbox file
// downloaded, after the sign-in, into the folder the local browser showed.
#include <gtest/gtest.h>

#include "PickerTestSupport.h"
#include "connectors/DropboxTestSupport.h"
#include "remote/CCloudBrowserFactory.h"
#include "shell/CloudSignInTestSupport.h"
#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "remote/CFTPViewController.h"
#include "remote/CServerListViewController.h"
#include "shell/ShellLayerHooks.h"
#include "support/VsftpdServer.h"
#include "transfer/CFTPHost.h"
#include "transfer/CTaskCenter.h"

using namespace platform;
using namespace quilltest;

namespace {

// It adds nothing to PickerTest, which is enough here: the FTP server needs no sign-in, so the
// plain shell fixture serves.
class PickerConsoleSession : public PickerTest {};

// Expected alert texts come from the application's own "InfoPlist" string table, so the checks
// follow the localized wording instead of repeating it.
std::string pickerText(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

TEST_F(PickerConsoleSession, UploadsAQueuedLocalFileThroughTheServerListIntoAnFtpFolder) {
    VsftpdServer::Options options;
    // Two folders, so that the tap has a choice to make. The steps below rely on "incoming" being
    // listed first, as row 0.
    options.homeFiles = {{"incoming/readme.txt", "r"}, {"other/x.txt", "x"}};
    VsftpdServer server(options);
    QUILL_START_SERVER(server);
    auto host = std::make_shared<CFTPHost>();
    host->setHostName("Team FTP");
    host->setHostType(CHostObject::kHostTypeFTP);
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName(server.user());
    host->setUserPassword(server.password());
    // The host object is never handed to the picker. The server list can show "Team FTP" only from
    // what is saved here, so this comes before the picker opens.
    ASSERT_TRUE(host->coverSaveToFile());

    // What the local file browser does before it opens the picker: a file of
    // Documents in the pending-file queue. Bytes that a pickerText-mode transfer
    // would change.
    std::string bytes = "line one\r\nline two\n";
    // Every byte value once, after the 19 bytes of text: 275 bytes in all, with a CR LF, a lone LF
    // and a zero byte among them.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    const std::string local = Container::documentsPath() + "/report.bin";
    ASSERT_TRUE(FileManager::writeAtomically(local, bytes));
    auto file = std::make_shared<CFileObject>();
    file->setStringFileName("report.bin");
    // The path is the folder alone; the name is kept apart in the file name field.
    file->setStringFilePath(Container::documentsPath());
    file->setFileSize(static_cast<int64_t>(bytes.size()));
    file->setFileFlag(0x20000000);
    CTaskCenter::sharedTaskCenter()->addFileObjToFileQueue(file);

    ASSERT_TRUE(openPicker(CServerPickViewController::kModeUploadTo));
    EXPECT_TRUE(shows("title: Upload To")) << screen();

    std::string out = run("tap FTP Servers");
    // shows() looks for the text followed by a line break, so the row has to end right after the
    // address.
    EXPECT_TRUE(shows("row 0: Team FTP | 127.0.0.1")) << out << screen();
    out = run("row 0");
    auto browser = std::dynamic_pointer_cast<CFTPViewController>(topBrowser());
    ASSERT_TRUE(browser) << out << screen();
    EXPECT_EQ(browser->controllerMode(), CServerPickViewController::kModeUploadTo);
    ASSERT_NE(screen().find("row 0: incoming |"), std::string::npos) << screen();

    out = run("row 0");
    // Entering a folder puts another browser on top instead of reloading the first one, so a
    // changed pointer shows that the tap went in.
    ASSERT_NE(topBrowser(), browser) << out << screen();
    EXPECT_TRUE(shows("title: incoming")) << screen();
    out = run("tap Upload");
    EXPECT_NE(screen().find(pickerText("Alert_AddUpload_Key")), std::string::npos) << out << screen();
    out = run("alert OK");
    EXPECT_FALSE(flowIsUp()) << "OK closes the whole flow\n" << out << screen();

    // Called only when the wait below fails, since an assertion's message is evaluated only then;
    // it reports the state at the time-out.
    auto describeUploads = [] {
        std::string d = "uploads:";
        for (const auto& t : CTaskCenter::sharedTaskCenter()->uploadArray())
            d += " status " + std::to_string(t->taskStatu()) + " error " + std::to_string(t->errorCode());
        return d;
    };
    // Both conditions are needed. The file can exist on the server while its bytes are still
    // arriving, and an empty upload list alone does not show that anything arrived.
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        return CTaskCenter::sharedTaskCenter()->uploadArray().empty() &&
               FileManager::fileExistsAtPath(server.homeFilePath("incoming/report.bin"));
    }, 60)) << out << describeUploads() << server.log();
    EXPECT_EQ(server.readHomeFile("incoming/report.bin"), bytes);
    EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 0);
    EXPECT_EQ(FileManager::readFile(local)->size(), bytes.size()) << "the local file stays";
}

// The picker fixture over the cloud sign-in one. The test calls start() itself, and openPicker
// launches the application only when none is running.
class PickerCloudConsoleSession : public PickerFixture<CloudSignInTest> {
protected:
    void SetUp() override {
        PickerFixture::SetUp();
        // The real cloud browsers, as the application installs them.
        auto screens = CRootViewController::screens();
        // Only this entry of the copied screens is replaced; the others stay as the base fixture
        // left them.
        screens.cloudBrowser = [](uint64_t type, std::optional<uint64_t> mode) {
            return std::static_pointer_cast<UIViewController>(CCloudBrowserFactory::rootBrowser(type, mode));
        };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
    }
    // The row of the listed name, as the console names it.
    std::string rowOf(const std::string& name) {
        // The ": " before and " |" after the name keep a longer name from matching. For "row 1:
        // q1.bin | ..." the search stops at the colon, and the last "row " before it gives "row
        // 1". An absent name answers a row far beyond these short listings, so no other file is
        // tapped by mistake.
        const std::string listed = screen();
        const size_t at = listed.find(": " + name + " |");
        if (at == std::string::npos) return "row 99";
        const size_t row = listed.rfind("row ", at);
        return listed.substr(row, at - row);
    }
};

TEST_F(PickerCloudConsoleSession, DownloadsFromADropboxFolderIntoTheFolderTheLocalBrowserShowed) {
    FakeDropboxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    // The redirect built below has to carry this same code.
    fake.setAuthorizationCode("code-1");
    start();
    pointAtFake(fake);
    // Drops any account left linked in the shared client, so that the tap on Dropbox has to begin
    // a sign-in.
    CDropboxClient::shared().unlinkAll();
    const std::string bytes = randomBytes(150000, 11);
    fake.addFile("/Reports/q1.bin", bytes);
    fake.addFile("/Reports/q2.txt", "second");
    fake.addFile("/top.txt", "top");

    // What the local file browser does before it opens the picker: its
    // folder becomes the target of the downloads.
    const std::string chosen = Container::documentsPath() + "/Incoming";
    ASSERT_TRUE(FileManager::createDirectory(chosen));
    CTaskCenter::sharedTaskCenter()->setupTaskLocalPath(chosen);
    ASSERT_TRUE(openPicker(CServerPickViewController::kModeDownloadFrom));
    EXPECT_TRUE(shows("title: Download From")) << screen();

    // The sign-in in the system browser; the service sends it back to the
    // application with the code.
    std::string out = run("tap Dropbox");
    ASSERT_EQ(openedURLs().size(), 1u) << out;
    const std::string request = openedURLs().back();
    // A search from position 0 that answers 0 means the request begins with the fake's address.
    ASSERT_EQ(request.rfind(fake.baseURL(), 0), 0u) << request;
    // The state is read back from the request itself, because a sign-in's answer must return the
    // value it was started with.
    application().openURLFromOutside(CDropboxClient::shared().settings().redirectURI + "?code=code-1&state=" +
                                     queryValue(request, "state"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen().find(": top.txt |") != std::string::npos; }, 60))
        << screen();
    auto root = topBrowser();
    ASSERT_TRUE(root);
    EXPECT_EQ(flow->viewControllers().size(), 2u) << "the browser is pushed onto the picker's stack";
    EXPECT_EQ(root->controllerMode(), CServerPickViewController::kModeDownloadFrom);

    out += run("tap Reports");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen().find(": q2.txt |") != std::string::npos; }, 60))
        << screen();
    // In the picker's flow a tap on a file marks it.
    out += run(rowOf("q1.bin"));
    EXPECT_NE(screen().find(": q1.bin | "), std::string::npos);
    // The parenthesis is left open on purpose: only the start of the mark's text is checked.
    EXPECT_NE(screen().find("(marked"), std::string::npos) << screen();
    out += run("tap Download");
    EXPECT_NE(screen().find(pickerText("Alert_AddDownload_Key")), std::string::npos) << out << screen();
    out += run("alert OK");
    EXPECT_FALSE(flowIsUp()) << "OK closes the whole flow\n" << out << screen();
    // The output of each command since the tap on Dropbox is gathered in out, so this one check
    // covers them all.
    EXPECT_EQ(out.find("! "), std::string::npos) << out;

    const std::string target = chosen + "/q1.bin";
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        return CTaskCenter::sharedTaskCenter()->downloadArray().empty() && FileManager::fileExistsAtPath(target);
    }, 60)) << [] {
        std::string d = "downloads:";
        for (const auto& t : CTaskCenter::sharedTaskCenter()->downloadArray())
            d += " status " + std::to_string(t->taskStatu()) + " error " + std::to_string(t->errorCode());
        return d;
    }();
    auto stored = FileManager::readFile(target);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), bytes);
    // The chosen folder lies inside Documents, so a download that ignored it could land one level
    // up.
    EXPECT_FALSE(FileManager::fileExistsAtPath(Container::documentsPath() + "/q1.bin")) << "not into Documents";
    EXPECT_FALSE(FileManager::fileExistsAtPath(chosen + "/q2.txt"));
    // The fake is a local of this test, so its calls must end before it goes out of scope.
    endEveryCall(fake.http());
}

}  // namespace
