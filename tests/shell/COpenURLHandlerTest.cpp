// URLs handed to the application from outside: how they are sorted, the free
// name a received file gets in Documents, the copy that leaves nothing behind
// when it fails, and the screens and alerts closed before the file browser
// opens.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "FtpTestSupport.h"
#include "FtpsTestSupport.h"
#include "ShellTestSupport.h"
#include "shell/ShellLayerHooks.h"
#include "support/ServerProcess.h"
#include "support/VsftpdServer.h"
#include "transfer/CFTPSWrapper.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "shell/CNavigationController.h"
#include "shell/COpenURLHandler.h"
#include "shell/CRootViewController.h"
#include "connectors/Dropbox/CDropboxWrapper.h"

using namespace platform;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the call returns. An existing file is overwritten.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be read gives a marker instead of an empty text, so a missing copy does not
// look like an empty one.
std::string readText(const std::string& path) { return FileManager::readTextFile(path).value_or("<none>"); }

// A pending sign-in that takes only its own redirect.
class FakeFlow : public CAuthorizationFlow {
public:
    explicit FakeFlow(std::string redirect) : redirect_(std::move(redirect)) {}
    // Notes the URL before deciding, so refused ones are recorded too. True means that the flow
    // has taken the URL, which any URL beginning with its redirect achieves, whatever query
    // follows.
    bool resumeExternalUserAgentFlowWithURL(const std::string& url) override {
        offered.push_back(url);
        return url.starts_with(redirect_);
    }
    std::vector<std::string> offered;

private:
    std::string redirect_;
};

// Stands in for the local file browser: remembers the file it is to select.
class FakeFileBrowser : public UIViewController {
public:
    // Empty when the browser was opened without a file to select.
    std::optional<std::string> selected;
    std::optional<uint64_t> mode;
};

// Stands in for the local file viewer.
class FakeViewer : public UIViewController, public CLocalFileViewerControl {
public:
    bool isFullScreen() const override { return fullScreen; }
    void readerViewSingleTaped() override { fullScreen = false; }
    // Counts the calls, so a test can tell a viewer closed once from one closed twice or not at
    // all.
    void padCloseBtnClicked() override { ++closed; }
    bool fullScreen = false;
    int closed = 0;
};

// Needs nothing but a container with a Documents folder: the functions tested here work without a
// launched application.
class COpenURLHandlerNames : public quilltest::TestContainer {};

// The number goes before the last extension, so "archive.tar.gz" becomes "archive.tar 1.gz". A
// leading dot does not start an extension, and ".profile" becomes ".profile 1". Folders take up a
// name just as files do. Reserved names such as "Inbox" get a number even when the folder is
// empty.
TEST_F(COpenURLHandlerNames, FreeNameTakesTheFirstUnusedNumberAndNeverAReservedName) {
    const std::string folder = documents();
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string incoming;
        std::string expected;
    };
    const Case cases[] = {
        {{}, {}, "Report.pdf", "Report.pdf"},
        {{"Report.pdf", "Report 1.pdf"}, {}, "Report.pdf", "Report 2.pdf"},
        {{"README"}, {}, "README", "README 1"},
        {{}, {"Photos.zip"}, "Photos.zip", "Photos 1.zip"},
        {{"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar 1.gz"},
        {{}, {}, "..", ".. 1"},
        {{}, {}, ".", ". 1"},
        {{}, {}, ".hostConf", ".hostConf 1"},
        {{}, {}, "Inbox", "Inbox 1"},
        {{}, {}, "BoxCoreDataStore.sqlite", "BoxCoreDataStore 1.sqlite"},
        {{".profile"}, {}, ".profile", ".profile 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.incoming);
        // Each case starts from an empty folder, or the files of the case before would push its
        // number up.
        FileManager::removeItem(folder);
        FileManager::createDirectory(folder);
        for (const auto& f : c.files) writeFile(folder + "/" + f, "x");
        for (const auto& d : c.folders) FileManager::createDirectory(folder + "/" + d);
        // The marker stands for no name at all, so a failure to find one shows up as a plain
        // mismatch.
        EXPECT_EQ(COpenURLHandler::freeNameInFolder(folder, c.incoming).value_or("<none>"), c.expected);
    }
}

// The name is taken after decoding, so "x%2F..%2F..%2Fetc%2Fpasswd" yields "passwd" and no slash
// can slip into a name. The path keeps its dots unresolved. A foreign host or another scheme still
// gives a name but no path, and an encoded zero byte gives neither. A plus sign stays a plus sign.
TEST_F(COpenURLHandlerNames, URLPartsAreDecodedAndAnEscapedSlashMakesNoPath) {
    struct Case {
        std::string url;
        std::string name;
        // No value means that the URL does not point to a file on this machine.
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///tmp/in/Report%20Q1.pdf", "Report Q1.pdf", "/tmp/in/Report Q1.pdf"},
        {"file://localhost/tmp/a+b.txt", "a+b.txt", "/tmp/a+b.txt"},
        {"file:///tmp/x%2F..%2F..%2Fetc%2Fpasswd", "passwd", "/tmp/x/../../etc/passwd"},
        {"file://otherhost/tmp/a.txt", "a.txt", std::nullopt},
        {"https://example.invalid/files/b.pdf?x=1#y", "b.pdf", std::nullopt},
        {"file:///tmp/bad%00name", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(COpenURLHandler::lastPathComponentOfURL(c.url), c.name);
        EXPECT_EQ(COpenURLHandler::pathOfFileURL(c.url), c.path);
    }
    // A path with blanks and odd characters goes there and back.
    const std::string path = "/tmp/my files/R&D #1 100%.txt";
    // The sample holds characters with a meaning of their own in a URL. Left unescaped, "#" would
    // cut the path short and "%" would be read as the start of an escape.
    EXPECT_EQ(COpenURLHandler::pathOfFileURL(COpenURLHandler::fileURLWithPath(path)), path);
}

// A scheme has to begin with a letter and end at a colon before any slash. In "/tmp/in/a:/b.txt"
// the slash comes first, so the text is a path and its colon is escaped as %3A. "1abc:/x" begins
// with a digit, so it is a relative path and is resolved against the current folder.
TEST_F(COpenURLHandlerNames, WhatAPersonNamesIsAURLWithASchemeElseAPath) {
    struct Case {
        std::string text;
        std::string url;
    };
    const Case cases[] = {
        {"https://example.invalid/b.pdf", "https://example.invalid/b.pdf"},
        // A sign-in redirect of a reversed-domain scheme has one slash.
        {"com.example.apps.1-ab:/oauthredirect?code=c", "com.example.apps.1-ab:/oauthredirect?code=c"},
        {"/tmp/in/a:/b.txt", "file:///tmp/in/a%3A/b.txt"},
        {"/tmp/in/Report Q1.pdf", "file:///tmp/in/Report%20Q1.pdf"},
        {"1abc:/x", COpenURLHandler::fileURLWithPath(std::filesystem::current_path() / "1abc:/x")},
    };
    for (const auto& c : cases) EXPECT_EQ(COpenURLHandler::urlForPathOrURL(c.text), c.url) << c.text;
}

class COpenURLHandlerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        CRootViewController::Screens screens;
        // Every browser the application asks for is kept, so the length of the list tells how
        // often the file step opened one, and each entry which file it was to select.
        screens.localFiles = [this](const std::optional<std::string>& file, std::optional<uint64_t> mode) {
            auto browser = std::make_shared<FakeFileBrowser>();
            browser->selected = file;
            browser->mode = mode;
            browsers.push_back(browser);
            return browser;
        };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
        // A folder beside Documents, from which files come in as if from another application.
        inbox = containerRoot() + "/outside";
        FileManager::createDirectory(inbox);
    }

    // Returns the application's own answer. The animations are finished first, so the caller finds
    // the stack and the presented screens in their final state.
    bool open(const std::string& url, const PlistValue::Dictionary& options = {}) {
        const bool answer = application().openURLFromOutside(url, options);
        finishAnimations();
        return answer;
    }
    // Null when the framework's root is not a navigation controller, because the cast then fails.
    std::shared_ptr<UINavigationController> home() {
        return std::dynamic_pointer_cast<UINavigationController>(
            CAppDelegate::sharedAppDelegate()->cframework()->rootViewController());
    }
    // This name and the flag below are the pair left in the defaults by the file step. No value
    // means that the step has not written it, which the sorting test relies on.
    std::optional<std::string> copiedName() { return UserDefaults::standard().stringForKey("COPYFileName"); }
    bool copyFlag() { return UserDefaults::standard().boolForKey("CopyFileFlag"); }
    std::vector<std::string> documentNames() {
        // A folder that cannot be listed counts as empty.
        return FileManager::contentsOfDirectory(documents(), true).value_or(std::vector<std::string>{});
    }

    std::string inbox;
    std::vector<std::shared_ptr<FakeFileBrowser>> browsers;
};

TEST_F(COpenURLHandlerTest, AReceivedFileIsCopiedUnderAFreeNameAndShownInTheFileBrowser) {
    launch();
    // With "Report.pdf" and "Report 1.pdf" taken, the incoming file has to become "Report 2.pdf".
    // The different texts show that neither older file was overwritten.
    writeFile(documents() + "/Report.pdf", "old");
    writeFile(documents() + "/Report 1.pdf", "old 1");
    writeFile(inbox + "/Report.pdf", "new report");

    // The option offers the file for opening in place, and it is copied all the same.
    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox + "/Report.pdf"),
                     {{UIApplication::kOpenURLOptionsOpenInPlaceKey, PlistValue(true)}}));

    EXPECT_EQ(readText(documents() + "/Report 2.pdf"), "new report");
    EXPECT_EQ(readText(documents() + "/Report.pdf"), "old");
    EXPECT_EQ(readText(inbox + "/Report.pdf"), "new report") << "the source stays where it is";
    EXPECT_EQ(copiedName(), "Report 2.pdf");
    EXPECT_TRUE(copyFlag());
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(browsers[0]->selected, documents() + "/Report 2.pdf");
    EXPECT_EQ(home()->topViewController(), browsers[0]);
    // The root and the browser, with nothing else between them.
    EXPECT_EQ(home()->viewControllers().size(), 2u);

    // A link is followed: the file comes in, not a link to the outside.
    ASSERT_EQ(symlink((inbox + "/Report.pdf").c_str(), (inbox + "/link.pdf").c_str()), 0);
    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox + "/link.pdf")));
    auto attributes = FileManager::attributesOfItem(documents() + "/link.pdf");
    ASSERT_TRUE(attributes.has_value());
    // A copied link would have the right name and give the right text, so the type has to be
    // checked as well.
    EXPECT_EQ(attributes->type, FileType::regular);
    EXPECT_EQ(readText(documents() + "/link.pdf"), "new report");
}

TEST_F(COpenURLHandlerTest, AFailedCopyLeavesNoPartialFileAndStillOpensDocuments) {
    launch();
    // Reading this file fails at once: the copy breaks off.
    EXPECT_TRUE(open("file:///proc/self/mem"));
    // A source that does not exist still counts as handled, and the browser opens for it too.
    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox + "/missing.pdf")));
    // Neither a device that never ends, nor a folder (the root of all).
    EXPECT_TRUE(open("file:///dev/zero"));
    EXPECT_TRUE(open("file:///"));
    // Opened last on purpose: its final component, "outside", is the name expected in the defaults
    // further down.
    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox)));

    std::vector<std::string> names = documentNames();
    for (const auto& name : names) {
        // Besides the names of the five sources, nothing with "incoming" in its name may stay
        // behind in Documents.
        EXPECT_EQ(name.find("incoming"), std::string::npos) << name;
        EXPECT_NE(name, "mem");
        EXPECT_NE(name, "missing.pdf");
        EXPECT_NE(name, "zero");
        EXPECT_NE(name, "outside");
    }
    EXPECT_LE(names.size(), 3u) << "the key folder and the two examples at most";
    // As for a copy that worked, the pair is written and the browser opens.
    EXPECT_EQ(copiedName(), "outside");
    EXPECT_TRUE(copyFlag());
    // One browser for each of the five URLs, so no failure stopped the step before its end.
    EXPECT_EQ(browsers.size(), 5u);
}

TEST_F(COpenURLHandlerTest, URLsAreSortedPendingSignInDropboxMakerAppsThenFiles) {
    launch();
    int dropboxSignIns = 0;
    // The value is unused: the pointer serves as the identity under which the observer is added
    // and later removed. The removal at the end matters because the handler refers to a local
    // counter.
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, CDropboxWrapper::kNotificationLoginDropbox,
                                                    [&](const auto&) { ++dropboxSignIns; });
    const std::string dropboxRedirect = CDropboxClient::shared().settings().redirectURI;

    // A pending sign-in takes its redirect and ends.
    auto flow = std::make_shared<FakeFlow>("quillmere-google:/oauth");
    // While a flow is set, it is offered the URL before the other steps. Taking the URL also
    // clears it, so a second redirect finds nothing pending.
    COpenURLHandler::setCurrentAuthorizationFlow(flow);
    EXPECT_TRUE(open("quillmere-google:/oauth?code=1"));
    EXPECT_EQ(flow->offered.size(), 1u);
    EXPECT_EQ(COpenURLHandler::currentAuthorizationFlow(), nullptr);

    // A cancelled Dropbox sign-in is taken and posts nothing.
    EXPECT_TRUE(open(dropboxRedirect + "?error=access_denied"));
    // Gives a notification that was merely queued the chance to arrive, so a count of zero means
    // that none was posted.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(dropboxSignIns, 0);

    // The maker's other applications, as the classifier sorts them: nothing
    // happens.
    COpenURLHandler::Hooks hooks;
    // Any URL of the made-up scheme gets a class other than 0. The rest get 0 and go on to the
    // next step.
    hooks.assertOpenInType = [](const std::string& url) { return url.starts_with("maker-notes://") ? 2 : 0; };
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.openURL = hooks; });
    EXPECT_TRUE(open("maker-notes://?name=a&content=b"));

    // None of the three URLs so far may have reached the file step, which would have opened a
    // browser and written the pair.
    EXPECT_EQ(browsers.size(), 0u);
    EXPECT_FALSE(copyFlag());
    EXPECT_FALSE(copiedName().has_value());

    // A Google redirect with no sign-in pending, and a web address: both
    // go on to the file step, where nothing is fetched and nothing copied.
    EXPECT_TRUE(open("quillmere-google:/oauth?code=2"));
    EXPECT_TRUE(open("http://127.0.0.1:9/Budget.xlsx"));
    EXPECT_EQ(HttpCall::liveCount(), 0);
    // The last component of the address is written even though no file came in. The two browsers
    // belong to the redirect and the web address.
    EXPECT_EQ(copiedName(), "Budget.xlsx");
    EXPECT_EQ(browsers.size(), 2u);
    for (const auto& name : documentNames()) EXPECT_NE(name, "Budget.xlsx");
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(COpenURLHandlerTest, OnAPhoneAFileClearsFlowsSheetsAndQueuedAlertsBeforeTheBrowserOpens) {
    launch();
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto framework = delegate->cframework();
    // A browser pushed on the home stack and a picker presented over it.
    home()->pushViewController(std::make_shared<UIViewController>(), false);
    // Presented over the home stack, so the handler has two things to clear: what is presented and
    // what was pushed.
    auto picker = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
    framework->rootViewPresentViewController(picker);
    finishAnimations();
    // Makes sure that the picker is up, or the check for null below would pass without anything
    // having been closed.
    ASSERT_NE(framework->presentedViewController(), nullptr);
    // A print sheet, an action sheet and two alerts waiting in the register.
    UIPrintInteractionController::present();
    auto sheet = std::make_shared<UIActionSheet>("Share", std::weak_ptr<UIActionSheetDelegate>(), "Cancel",
                                                 std::nullopt, std::vector<std::string>{"Mail"});
    sheet->show();
    // The delegate is told of the sheet, as it is the one place shared with the handler from which
    // the sheet can be found.
    delegate->setCurrentActionSheet(sheet);
    // Two alerts, so that closing the first is not enough: the second must not come up after it.
    for (const char* title : {"First", "Second"}) {
        alerts()->registration(std::make_shared<UIAlertView>(title, "", std::weak_ptr<UIAlertViewDelegate>(), "OK"));
    }
    writeFile(inbox + "/notes.txt", "notes");

    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox + "/notes.txt")));

    EXPECT_EQ(framework->presentedViewController(), nullptr);
    EXPECT_EQ(UIPrintInteractionController::sharedPrintController(), nullptr);
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_EQ(alerts()->pendingCount(), 0);
    ASSERT_EQ(browsers.size(), 1u);
    // The root and the new browser remain. The screen pushed earlier would have made it three.
    ASSERT_EQ(home()->viewControllers().size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<CRootViewController>(home()->viewControllers()[0]), nullptr);
    EXPECT_EQ(home()->viewControllers()[1], browsers[0]);
}

TEST_F(COpenURLHandlerTest, OnAPadTheViewerInTheDetailPaneClosesAndTheCentreFlowGoes) {
    // Set before the launch, so that the application builds its layout with a detail pane.
    usePad();
    launch();
    auto framework = CAppDelegate::sharedAppDelegate()->cframework();
    auto viewer = std::make_shared<FakeViewer>();
    // The viewer sits inside a navigation controller, so the handler has to look into the pane's
    // stack to find it.
    framework->detailViewShowViewController(std::make_shared<CNavigationController>(viewer, 0));
    framework->rootViewPresentViewControllerReserveDetailView(
        std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0), true);
    finishAnimations();
    writeFile(inbox + "/plan.pdf", "plan");

    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox + "/plan.pdf")));

    // The viewer was not in full screen, so one press of its close button does it, and a second
    // would show as 2.
    EXPECT_EQ(viewer->closed, 1);
    EXPECT_EQ(framework->presentedViewController(), nullptr);
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(home()->topViewController(), browsers[0]);
    EXPECT_EQ(readText(documents() + "/plan.pdf"), "plan");
}

TEST_F(COpenURLHandlerTest, AFileArrivingWhileAListingWaitsOnTheCertificateQuestionEndsItRefused) {
    // An earlier test's orderly end may have told FTP work to quit.
    CFTPConfig::clearQuitRequest();
    launch();
    quilltest::VsftpdServer::Options options;
    // The server insists on TLS, so the listing cannot go ahead without the certificate being
    // judged.
    options.tls = quilltest::VsftpdServer::Tls::Explicit;
    options.requireTls = true;
    options.homeFiles = {{"a.txt", "x"}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);
    auto host = ftpstest::makeFtpsHost("127.0.0.1", server);
    ASSERT_TRUE(host->coverSaveToFile());
    // The browser puts the question up and waits for the user.
    auto browser = std::make_shared<ftpstest::TrustBrowser>();
    // With no answer given, the listing's thread stays blocked on the question, which is the state
    // the arriving file has to end.
    browser->answer = ftpstest::TrustBrowser::Answer::none;
    auto wrapper = CFTPSWrapper::shareFTPSWrapper();
    auto array = std::make_shared<ftptest::FileArray>();
    wrapper->targetListHostWithPathFillArray(browser, host, "/", array);
    // The listing runs on a thread of its own and reports through the main loop, so the loop is
    // run until the question appears or 60 seconds are over.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browser->events.empty(); }, 60)) << server.log();
    ASSERT_EQ(browser->events[0].kind, "question") << browser->events[0].message << server.log();
    // Taken while the listing still waits, so the test can follow this very thread to its end
    // after the file has arrived.
    auto thread = wrapper->currentUITaskObj()->taskThread();
    writeFile(inbox + "/in.txt", "in");

    EXPECT_TRUE(open(COpenURLHandler::fileURLWithPath(inbox + "/in.txt")));

    ASSERT_TRUE(ftptest::waitForThread(thread));
    // The end of the thread does not mean that its result has been delivered, so the loop runs on
    // until the second event is in.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->events.size() >= 2; }, 30));
    // Exactly one question and then the end of the listing. The empty array and the untouched host
    // show that giving up counts as a refusal: nothing is listed and no certificate is remembered.
    EXPECT_EQ(browser->kinds(), (std::vector<std::string>{"question", "list"}));
    EXPECT_TRUE(array->empty());
    EXPECT_FALSE(host->isTrustHost());
    EXPECT_FALSE(host->trustedCertificate());
}

}  // namespace
