// The location picker: its rows per mode and the remote switch, what a row
// opens with the picker's mode word, the close rule of the pending-file
// queue, the loading indicator, and a remote browser's Upload item opening it.
#include <gtest/gtest.h>

#include "BrowserTestSupport.h"
#include "PickerTestSupport.h"
#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/PlistValue.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/LibraryAuthorization.h"
#include "remote/CServerListViewController.h"
#include "shell/FakeScreen.h"
#include "shell/CCenterViewController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CTaskCenter.h"
#include "transfer/ExportPool.h"

using namespace platform;
using Pick = CServerPickViewController;

namespace {

class CServerPickViewControllerTest : public quilltest::PickerTest {
protected:
    // Installs makers for the three local screens through the shell hooks. The fakes carry a name
    // and mode that tests can check, such as "Albums" for the photo library. It is called per test
    // because one test needs the screens to be missing first.
    void installLocalScreens() {
        CRootViewController::Screens screens;
        screens.photoLibrary = quilltest::fakeLibraryMaker(opened, "Albums");
        screens.musicLibrary = quilltest::fakeLibraryMaker(opened, "Songs");
        screens.localFiles = quilltest::fakeLocalFilesMaker(opened);
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
    }

    // Reads the rows from the text dump of the screen: lines that begin with "row ", cut after the
    // first ": ". A line "row 2: Box" gives "Box", and the order on screen is kept.
    std::vector<std::string> rowTexts() {
        std::vector<std::string> rows;
        std::istringstream lines(screen());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("row ", 0) == 0) rows.push_back(line.substr(line.find(": ") + 2));
        }
        return rows;
    }

    // Ends the animations before returning, so the stack and the dump show the settled state.
    bool tap(const std::string& title) {
        const bool tapped = driver.tap(title);
        finishAnimations();
        return tapped;
    }

    void TearDown() override {
        // The access answers wait for the main loop: let them finish.
        for (auto* library : {&LibraryAuthorization::photoLibrary(), &LibraryAuthorization::mediaLibrary()}) {
            // Runs before the base TearDown, while the fixture is still up, and gives each library
            // a limited time so that a lost answer cannot hang the run.
            RunLoop::main().runUntil([library] { return library->pendingAnswers() == 0; }, 20);
        }
        quilltest::PickerTest::TearDown();
    }

    quilltest::FakeScreenList opened;
};

// Looks the key up in the "InfoPlist" table, where the picker's titles and headings are. The
// library access messages are looked up without naming that table.
std::string serverPickText(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

TEST_F(CServerPickViewControllerTest, RowsTitleAndHeadingFollowTheModeWordAndTheRemoteSwitch) {
    const std::vector<std::string> places = {"FTP Servers", "Dropbox", "Box", "Google Drive", "OneDrive"};
    const std::string version = Bundle::mainBundle().shortVersionString();
    struct Case {
        const char* name;
        uint64_t mode;
        // The two remote values as stored before the picker opens; nullopt stands for no value.
        std::optional<std::string> ss;
        std::optional<std::string> ssVersion;
        std::optional<std::string> titleKey;
        std::optional<std::string> headingKey;
        std::vector<std::string> rows;
    };
    // "Music Library" goes away when the switch is "0" or when the stored version equals the
    // running one; "1" with another version, 0.0.1, leaves it. The switch touches the upload-from
    // rows alone: "download from" is run with "0" and still lists all five places.
    const Case cases[] = {
        {"upload to", Pick::kModeUploadTo, std::nullopt, std::nullopt, "PickView_UploadTo_Key", "PickView_Lable_Server_Key",
         places},
        {"download from", Pick::kModeDownloadFrom, "0", std::nullopt, "PickView_DownloadFrom_Key",
         "PickView_Lable_Server_Key", places},
        {"upload from", Pick::kModeUploadFrom, "1", "0.0.1", "PickView_UploadFrom_Key", "PickView_Lable_Location_Key",
         {"Photo Albums", "Music Library", "Files"}},
        {"upload from, switched off", Pick::kModeUploadFrom, "0", std::nullopt, "PickView_UploadFrom_Key",
         "PickView_Lable_Location_Key", {"Photo Albums", "Files"}},
        {"upload from, this version off", Pick::kModeUploadFrom, std::nullopt, version, "PickView_UploadFrom_Key",
         "PickView_Lable_Location_Key", {"Photo Albums", "Files"}},
        // Another word with both bar bits: no rows, no title.
        {"other word", 0x7a008000, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are written for every case, with no value where the case has none, so a
        // setting from one case cannot reach the next. This must come before the picker is opened
        // with them.
        Utils::saveValueForKey(c.ss ? std::optional<PlistValue>(PlistValue(*c.ss)) : std::nullopt,
                               Utils::kRemoteSwitchKey);
        Utils::saveValueForKey(c.ssVersion ? std::optional<PlistValue>(PlistValue(*c.ssVersion)) : std::nullopt,
                               Utils::kRemoteSwitchVersionKey);
        ASSERT_TRUE(openPicker(c.mode));
        EXPECT_EQ(rowTexts(), c.rows) << screen();
        // The picker's type list has to match the rows shown one for one.
        EXPECT_EQ(picker->serverTypeArr().size(), c.rows.size());
        // Without a known mode the title is unset, while the heading label below holds an empty
        // text; the two are compared differently for that reason.
        EXPECT_EQ(picker->title(), c.titleKey ? std::optional<std::string>(serverPickText(*c.titleKey)) : std::nullopt);
        EXPECT_EQ(picker->pickServerTypeLabel()->text(), c.headingKey ? serverPickText(*c.headingKey) : "");
        // The unknown mode word has no first row whose height or cell could be measured.
        if (!c.rows.empty()) {
            auto table = picker->contentTableView();
            EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 60.0);
            auto cell = std::dynamic_pointer_cast<CRootViewCell>(table->cellForRowAtIndexPath({0, 0}));
            ASSERT_TRUE(cell);
            // The separator starts at 59 in a row 60 high, so it lies on the row's last point, and
            // it spans the full width of the cell.
            EXPECT_EQ(cell->cellLineImgView()->frame().origin.y, 59.0);
            EXPECT_EQ(cell->cellLineImgView()->frame().width(), cell->frame().width());
        }
        // A picker at the root of its flow: the close button and no back arrow.
        EXPECT_NE(screen().find("bar button: (close)\n"), std::string::npos) << screen();
        EXPECT_FALSE(picker->isNeedBackButton());
        EXPECT_TRUE(tap("(close)"));
        EXPECT_FALSE(flowIsUp());
    }
}

TEST_F(CServerPickViewControllerTest, ClosingEmptiesTheQueueAndItsExportCopiesInTheUploadToModeOnly) {
    // The pool folder has to exist before the lambda below can write a file into it.
    ASSERT_TRUE(ExportPool::createPoolFolder());
    const std::string exported = ExportPool::poolPath() + "/IMG_0001.JPG";
    const std::string local = Container::documentsPath() + "/notes.txt";
    // Builds the same two-record queue for each mode, emptying it first. The files are written
    // anew as well, because closing in the upload-to mode deletes the export copy.
    auto queue = [&] {
        auto centre = CTaskCenter::sharedTaskCenter();
        centre->clearupFileQueue();
        ASSERT_TRUE(FileManager::writeAtomically(exported, std::string_view("jpeg")));
        ASSERT_TRUE(FileManager::writeAtomically(local, std::string_view("notes")));
        auto copy = std::make_shared<CFileObject>();
        copy->setStringFileName("IMG_0001.JPG");
        copy->setStringFilePath(ExportPool::poolPath());
        // Both records share the first flag; the export-copy flag is what marks this one, and it
        // also lies in the pool folder, unlike the file of Documents.
        copy->setFileFlag(0x20000000 | CFileObject::kFlagExportCopy);
        auto file = std::make_shared<CFileObject>();
        file->setStringFileName("notes.txt");
        file->setStringFilePath(Container::documentsPath());
        file->setFileFlag(0x20000000);
        centre->addFileObjToFileQueue(copy);
        centre->addFileObjToFileQueue(file);
    };
    for (uint64_t mode : {Pick::kModeUploadTo, Pick::kModeDownloadFrom, Pick::kModeUploadFrom}) {
        SCOPED_TRACE(mode);
        queue();
        ASSERT_TRUE(openPicker(mode));
        ASSERT_TRUE(flowIsUp());
        EXPECT_TRUE(tap("(close)")) << driver.lastError();
        EXPECT_FALSE(flowIsUp());
        const bool uploadTo = mode == Pick::kModeUploadTo;
        // Upload-to leaves 0 records; the other two modes leave both.
        EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), uploadTo ? 0 : 2);
        // Queue and file go together: where the records stay, the copy must stay too, since a
        // queued record still points to it.
        EXPECT_EQ(FileManager::fileExistsAtPath(exported), !uploadTo) << "the export copy";
        EXPECT_TRUE(FileManager::fileExistsAtPath(local)) << "a file of Documents is never deleted";
    }
}

TEST_F(CServerPickViewControllerTest, OnAPadThePickerFlowLeavesTheCentrePaneAndTheLoadingIndicatorIsTheFrameworks) {
    // The device is chosen before the picker opens, because it decides how the flow is shown and
    // which indicator is used.
    usePad();
    ASSERT_TRUE(openPicker(Pick::kModeDownloadFrom));
    EXPECT_TRUE(flowIsUp());
    EXPECT_FALSE(picker->loadingHUB()) << "a pad uses the framework's indicator";
    picker->loadingViewShowAnimate("Signing in", true);
    // Stops the test if the framework has no indicator, as the next line dereferences it.
    ASSERT_TRUE(appFramework()->fullLoadingView());
    EXPECT_TRUE(appFramework()->fullLoadingView()->isShowing());
    picker->loadingViewHiddenWithAnimate(true);
    finishAnimations();
    // Hiding does more than make it invisible: the framework lets go of its indicator and returns
    // null.
    EXPECT_FALSE(appFramework()->fullLoadingView());
    EXPECT_TRUE(tap("(close)")) << driver.lastError() << screen();
    EXPECT_FALSE(flowIsUp());
    // With the picker closed, the centre pane's controller is the root again.
    EXPECT_EQ(appFramework()->rootViewController(), appFramework()->centerViewController());
}

TEST_F(CServerPickViewControllerTest, OnAPhoneTheLoadingIndicatorCoversThePickersFlow) {
    ASSERT_TRUE(openPicker(Pick::kModeUploadTo));
    // On a phone the indicator exists from the start but is hidden. It belongs to the flow's view
    // and not the picker's own, which is how it covers the whole flow.
    auto hud = picker->loadingHUB();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview(), flow->view());
    EXPECT_FALSE(hud->isShowing());
    // The default text stands until a caller passes its own to loadingViewShowAnimate.
    EXPECT_EQ(hud->labelText(), serverPickText("HUD_Title_Key"));
    picker->loadingViewShowAnimate("Signing in", true);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(hud->labelText(), "Signing in");
    // The screen dump is checked as well as the object, so that an indicator that claims to show
    // but is not on screen would fail.
    EXPECT_TRUE(shows("busy")) << screen();
    picker->loadingViewHiddenWithAnimate(true);
    finishAnimations();
    EXPECT_FALSE(hud->isShowing());
    EXPECT_FALSE(shows("busy")) << screen();
}

TEST_F(CServerPickViewControllerTest, TheServerRowPushesANewServerListWithThePickersModeWordEachTime) {
    // Upload-from is left out because its rows are local places and have no "FTP Servers".
    for (uint64_t mode : {Pick::kModeUploadTo, Pick::kModeDownloadFrom}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(openPicker(mode));
        EXPECT_TRUE(tap("FTP Servers")) << driver.lastError();
        auto list = picker->serverListViewController();
        ASSERT_TRUE(list);
        EXPECT_EQ(flow->topViewController(), list);
        // The list gets the picker's mode word unchanged.
        EXPECT_EQ(list->controllerMode(), mode);
        EXPECT_EQ(list->supportServerType(), "FTP");
        EXPECT_TRUE(shows("title: " + serverPickText("ServerList_Title_Server_Key"))) << screen();
        EXPECT_TRUE(driver.back()) << driver.lastError();
        finishAnimations();
        EXPECT_EQ(flow->topViewController(), picker);
        // The test must drop its own strong reference after taking the weak one, or the first list
        // would live on and the expiry check below would fail.
        std::weak_ptr<CServerListViewController> first = list;
        list.reset();
        EXPECT_TRUE(tap("FTP Servers"));
        EXPECT_NE(picker->serverListViewController().get(), nullptr);
        // The second tap replaces the list kept by the picker, and with that the first one loses
        // its last owner.
        EXPECT_TRUE(first.expired()) << "the list opened before is released";
        EXPECT_TRUE(tap("(close)"));
    }
}

TEST_F(CServerPickViewControllerTest, UploadFromRowsOpenTheInstalledLocalScreensWithTheModeWord) {
    // Without the local screens installed a tap opens nothing.
    ASSERT_TRUE(openPicker(Pick::kModeUploadFrom));
    // Clears earlier warnings, so the check below shows that the tap itself caused one.
    warnings.clear();
    EXPECT_TRUE(tap("Files"));
    EXPECT_EQ(flow->topViewController(), picker);
    EXPECT_FALSE(warnings.empty());
    EXPECT_TRUE(tap("(close)"));

    // The screens are installed before a fresh picker is opened; the one without them has been
    // closed.
    installLocalScreens();
    for (auto* library : {&LibraryAuthorization::photoLibrary(), &LibraryAuthorization::mediaLibrary()})
        library->setAuthorizationStatus(LibraryAuthorization::kAuthorized);
    ASSERT_TRUE(openPicker(Pick::kModeUploadFrom));
    struct Case {
        const char* row;
        const char* screen;
        std::shared_ptr<UIViewController> (CServerPickViewController::*kept)() const;
    };
    // Row text and screen name differ on purpose: "Music Library" must open the screen named
    // "Songs", so a mix-up between makers would show.
    const Case cases[] = {{"Photo Albums", "Albums", &Pick::albumPcikerViewController},
                          {"Music Library", "Songs", &Pick::iMusicViewController},
                          {"Files", "files", &Pick::iLocalFileViewController}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_TRUE(tap(c.row)) << driver.lastError();
        // If the tap opened nothing, the picker is still on top, the cast gives null and the
        // ASSERT stops the test.
        auto screen = std::dynamic_pointer_cast<quilltest::FakeScreen>(flow->topViewController());
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->name, c.screen);
        EXPECT_EQ(screen->mode, Pick::kModeUploadFrom);
        EXPECT_FALSE(screen->selected);
        // The picker must keep the very screen that it pushed, not another of the same kind.
        EXPECT_EQ(((*picker).*c.kept)(), screen);
        EXPECT_TRUE(driver.back()) << driver.lastError();
        finishAnimations();
    }
}

// While the user has not answered, a library row asks first: an allowed
// library opens, a refused one shows its message and opens nothing; the
// answer is kept, so the next tap asks nothing.
TEST_F(CServerPickViewControllerTest, LibraryRowsAskForAccessFirstAndKeepTheAnswer) {
    installLocalScreens();
    struct Case {
        const char* row;
        bool photos;
        bool allow;
        // Exactly one of these two is set in each case: a screen name when access is allowed, a
        // message key when it is refused.
        const char* opens;  // the screen, or none: the message
        const char* messageKey;
    };
    const Case cases[] = {
        {"Photo Albums", true, true, "Albums", nullptr},
        {"Photo Albums", true, false, nullptr, "Alert_Message_AccessPhotoError6_Key"},
        {"Music Library", false, true, "Songs", nullptr},
        {"Music Library", false, false, nullptr, "AlertMessage_AccessMusicDenied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + (c.allow ? ", allowed" : ", refused"));
        // Each library appears twice with opposite answers, so both the library objects and the
        // stored answer are dropped. Otherwise the refused case would find the earlier permission
        // and never ask.
        owner().end<LibraryAuthorization::Libraries>();  // nothing asked yet
        // Taken after the reset above, since a pointer from before it would refer to an ended
        // object.
        auto* library = c.photos ? &LibraryAuthorization::photoLibrary() : &LibraryAuthorization::mediaLibrary();
        LibraryAuthorization::answerStore().removeObjectForKey(library->storeKey());
        int asked = 0;
        platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
            // The hook stands in for the system's question and answers at once. `allow` is copied
            // into it, while `asked` is shared with the test so that the questions can be counted.
            hooks.libraryQuestion = [&asked, allow = c.allow](const std::string&, std::function<void(bool)> answer) {
                ++asked;
                answer(allow);
            };
        });
        ASSERT_TRUE(openPicker(Pick::kModeUploadFrom));
        // The first round asks and the second uses the kept answer, so the count is 1 after both.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(tap(c.row)) << driver.lastError();
            // The answer comes back through the main loop, so the tap alone proves nothing yet.
            // Either outcome, a new screen or a dialog, ends the wait, and the checks below tell
            // which one it was.
            ASSERT_TRUE(RunLoop::main().runUntil(
                [&] { return flow->topViewController() != picker || !DialogView::shownDialogs().empty(); }, 10));
            finishAnimations();
            EXPECT_EQ(asked, 1);
            if (c.opens) {
                auto screen = std::dynamic_pointer_cast<quilltest::FakeScreen>(flow->topViewController());
                ASSERT_TRUE(screen);
                EXPECT_EQ(screen->name, c.opens);
                EXPECT_TRUE(driver.back()) << driver.lastError();
                finishAnimations();
            } else {
                EXPECT_EQ(flow->topViewController(), picker);
                EXPECT_TRUE(shows("message: " + Bundle::mainBundle().localizedString(c.messageKey))) << screen();
                // The dialog has to be closed, or the second round would find it still shown and
                // end its wait without a new one.
                EXPECT_TRUE(driver.pressAlertButton("OK")) << driver.lastError();
                finishAnimations();
            }
        }
        EXPECT_TRUE(tap("(close)"));
    }
}

TEST_F(CServerPickViewControllerTest, ARemoteBrowsersUploadItemOpensThePickerInTheUploadFromMode) {
    struct Case {
        const char* name;
        bool pad;
    };
    for (const auto& c : {Case{"phone", false}, Case{"pad", true}}) {
        SCOPED_TRACE(c.name);
        // Each device starts from a fresh application, and the pad is chosen before launch()
        // builds the screens.
        resetApplication();
        if (c.pad) usePad();
        launch();
        // One record is queued beforehand, to show later that closing this picker leaves the queue
        // alone.
        CTaskCenter::sharedTaskCenter()->addFileObjToFileQueue(quilltest::remoteRecord("queued.txt"));
        auto browser = std::make_shared<quilltest::ScriptedBrowser>();
        browser->initViewController();
        // The browser's mode word differs by device and has to match the way it is shown below.
        browser->setControllerMode(c.pad ? CFileTableViewController::kModeServerPad
                                         : CFileTableViewController::kModeServerPhone);
        // A pad pushes browsers onto the home menu's stack; a phone presents
        // them in a flow of their own.
        std::shared_ptr<UINavigationController> browserFlow;
        if (c.pad) {
            browserFlow = std::dynamic_pointer_cast<UINavigationController>(appFramework()->centerViewController());
            ASSERT_TRUE(browserFlow);
            browserFlow->pushViewController(browser, false);
        } else {
            browserFlow = CNavigationController::initWithRootViewControllerNavigationStyle(browser, 0);
            appFramework()->rootViewPresentViewController(browserFlow);
        }
        finishAnimations();

        // Sends the Upload item's tag straight to the browser, without going through the toolbar.
        browser->didItemClicked(CFileTableViewController::kTagUpload);
        finishAnimations();
        std::shared_ptr<CNavigationController> pickerFlow;
        // On a pad the picker's flow takes the place of the framework's root; on a phone the
        // browser presents it.
        if (c.pad) {
            pickerFlow = std::dynamic_pointer_cast<CNavigationController>(appFramework()->rootViewController());
        } else {
            pickerFlow = std::dynamic_pointer_cast<CNavigationController>(browser->presentedViewController());
            ASSERT_TRUE(pickerFlow);
            EXPECT_EQ(pickerFlow->modalPresentationStyle(), UIModalPresentationStyle::FullScreen);
            // The browser makes the call, but its navigation controller is reported as the
            // presenter, as UIKit does for a contained screen.
            EXPECT_EQ(pickerFlow->presentingViewController(), browserFlow) << "presented by the browser";
        }
        ASSERT_TRUE(pickerFlow);
        auto opened = std::dynamic_pointer_cast<CServerPickViewController>(pickerFlow->topViewController());
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->controllerMode(), Pick::kModeUploadFrom);
        EXPECT_TRUE(shows("title: " + serverPickText("PickView_UploadFrom_Key"))) << screen();

        // Closing goes back to the browser and keeps what it queued.
        EXPECT_TRUE(tap("(close)")) << driver.lastError() << screen();
        // The pad gets its former root back, and the phone's browser no longer presents anything.
        if (c.pad) EXPECT_EQ(appFramework()->rootViewController(), browserFlow);
        else EXPECT_FALSE(browser->presentedViewController());
        EXPECT_EQ(browserFlow->topViewController(), browser);
        // The picker was opened in the upload-from mode, where closing does not empty the queue,
        // so the one record is still there.
        EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 1);
        // The task centre is shared, so the record is removed here; left behind, it could make the
        // count 2 in the next round.
        CTaskCenter::sharedTaskCenter()->clearupFileQueue();
    }
}

}  // namespace
