// The home menu: its rows, what a tap opens (after the library permissions),
// the first-run example files and key folder, the overall progress area, the
// file of a finished transfer, the more menu and the recommend actions.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "FakeScreen.h"
#include "ShellTestSupport.h"
#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/LibraryAuthorization.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"
#include "shell/ShellLayerHooks.h"

using namespace platform;

namespace {

using quilltest::FakeScreen;

// Fixture that puts fake screens behind the menu's rows. What a tap opened can be read in two
// ways: from the opened list, which keeps the order, and from the name of the screen on top of the
// navigation stack.
class CRootViewControllerTest : public quilltest::ShellTest {
protected:
    // The hooks are changed before a test calls launch, so the menu already finds the fakes when
    // its first row is tapped.
    void SetUp() override {
        ShellTest::SetUp();
        CRootViewController::Screens screens;
        screens.photoLibrary = quilltest::fakeLibraryMaker(opened, "photos");
        screens.musicLibrary = quilltest::fakeLibraryMaker(opened, "music");
        screens.about = quilltest::fakeScreenMaker(opened, "about");
        screens.localFiles = quilltest::fakeLocalFilesMaker(opened);
        // Written out by hand because the test needs both arguments: the mode is kept on the
        // screen for comparison, and the kind becomes part of its name, so kind "FTP" gives
        // "servers FTP".
        screens.serverList = [this](uint64_t mode, const std::string& kind) {
            auto screen = std::make_shared<FakeScreen>("servers " + kind);
            screen->mode = mode;
            opened.push_back(screen);
            return screen;
        };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
    }
    void TearDown() override {
        // The permission answers wait for the main loop: let them finish.
        for (auto* library : {&LibraryAuthorization::photoLibrary(), &LibraryAuthorization::mediaLibrary()}) {
            // The wait has to come before the base teardown, because an answer arriving later
            // could still open a screen while the fixture is being taken apart.
            RunLoop::main().runUntil([library] { return library->pendingAnswers() == 0; }, 20);
        }
        ShellTest::TearDown();
    }

    // Needs a launched application. The cast gives null when the root is not a
    // CNavigationController, and menu() uses the result without checking it.
    std::shared_ptr<CNavigationController> home() {
        return std::dynamic_pointer_cast<CNavigationController>(
            CAppDelegate::sharedAppDelegate()->cframework()->rootViewController());
    }
    // Takes the bottom of the stack rather than its top, so the menu can still be reached while
    // another screen covers it.
    std::shared_ptr<CRootViewController> menu() {
        return std::dynamic_pointer_cast<CRootViewController>(home()->viewControllers().front());
    }
    // Lets the push finish before returning, so callers can look at the top screen straight away.
    void tapRow(int64_t row) {
        menu()->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        finishAnimations();
    }
    // "menu" is the answer for any top screen that is not a FakeScreen. A plain UIViewController
    // pushed by a test would also read as "menu".
    std::string topName() {
        auto screen = std::dynamic_pointer_cast<FakeScreen>(home()->topViewController());
        return screen ? screen->name : "menu";
    }
    void backToMenu() {
        home()->popToRootViewControllerAnimated(false);
        finishAnimations();
    }

    // Keeps growing during a test: going back to the menu does not shorten it, so a test that
    // repeats taps clears it itself.
    quilltest::FakeScreenList opened;
};

TEST_F(CRootViewControllerTest, RowsInOrderWithHeaderHeightsAndEachRowOpensItsPlace) {
    launch();
    auto table = menu()->contentTableView();
    // Feature numbers are not row numbers: feature 1 sits at row 4, between 4 and 5. Features 0
    // and 1 are the two headers, which is why rows 0 and 4 are 27 high below and the others 60.
    const std::vector<uint64_t> features = {0, 2, 3, 4, 1, 5, 6, 9, 10, 11, 12};
    EXPECT_EQ(menu()->featureArray(), features);
    ASSERT_EQ(menu()->tableViewNumberOfRowsInSection(*table, 0), 11);
    for (int64_t row = 0; row < 11; ++row) {
        const double expected = row == 0 || row == 4 ? 27.0 : 60.0;
        EXPECT_EQ(menu()->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRowInSection(row, 0)),
                  expected)
            << row;
    }

    tapRow(3);
    EXPECT_EQ(topName(), "files");
    EXPECT_EQ(opened.back()->mode, CRootViewController::kLocalFilesMode);
    // The menu keeps hold of the very screen its maker returned, not a second one.
    EXPECT_EQ(menu()->localFileViewController(), opened.back());
    backToMenu();

    tapRow(6);
    EXPECT_EQ(topName(), "servers FTP");
    EXPECT_EQ(opened.back()->mode, CRootViewController::kServerListMode);
    backToMenu();

    // A header forgets what was opened and opens nothing.
    tapRow(0);
    tapRow(4);
    EXPECT_EQ(topName(), "menu");
    EXPECT_EQ(menu()->serverListViewController(), nullptr);
    // Two screens so far, the files and the servers. A header that opened something would make it
    // three.
    EXPECT_EQ(opened.size(), 2u);
    // A cloud place opens no screen of the menu's own.
    tapRow(7);
    EXPECT_EQ(topName(), "menu");
}

TEST_F(CRootViewControllerTest, LibraryPermissionAnswersOpenRefuseOrDoNothing) {
    launch();
    struct Case {
        int64_t row;  // 1 photos, 2 music
        int64_t answer;
        const char* expected;  // the screen opened, "alert" or "nothing"
    };
    // The two libraries differ for answers 0 and 2, where photos alerts and music stays silent.
    // For both, 1 alerts, 3 opens the screen and 4 does nothing.
    const Case cases[] = {
        {1, 0, "alert"}, {1, 1, "alert"}, {1, 2, "alert"}, {1, 3, "photos"}, {1, 4, "nothing"},
        {2, 0, "nothing"}, {2, 1, "alert"}, {2, 2, "nothing"}, {2, 3, "music"}, {2, 4, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " answered " + std::to_string(c.answer));
        // Without this reset the answer of the previous case would stand, and the tap would act on
        // it instead of asking again.
        owner().end<LibraryAuthorization::Libraries>();  // nothing asked yet
        auto& library = c.row == 1 ? LibraryAuthorization::photoLibrary() : LibraryAuthorization::mediaLibrary();
        // The answer is also kept in a store under the library's key, so that entry has to go as
        // well before the library counts as never asked.
        LibraryAuthorization::answerStore().removeObjectForKey(library.storeKey());
        library.setAnswerToRequest(c.answer);
        opened.clear();
        tapRow(c.row);
        // The dialog or the screen is made when the answer arrives, so waiting for the animations
        // alone could look too early.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return library.pendingAnswers() == 0; }, 20));
        finishAnimations();
        const std::string expected = c.expected;
        if (expected == "alert") {
            // Shown at once, not through the register.
            ASSERT_EQ(DialogView::shownDialogs().size(), 1u);
            EXPECT_EQ(DialogView::topDialog()->title(), "");
            EXPECT_EQ(alerts()->pendingCount(), 0);
            EXPECT_EQ(topName(), "menu");
            // Closes the dialog, since the next case expects to find exactly one or none.
            EXPECT_TRUE(DialogView::topDialog()->pressButtonAtIndex(0));
        } else {
            EXPECT_TRUE(DialogView::shownDialogs().empty());
            // A case that opens nothing leaves the menu on top, which topName reports as "menu".
            EXPECT_EQ(topName(), expected == "nothing" ? "menu" : expected);
        }
        backToMenu();
    }
    // Once authorised, a tap opens without asking.
    LibraryAuthorization::photoLibrary().setAuthorizationStatus(LibraryAuthorization::kAuthorized);
    tapRow(1);
    EXPECT_EQ(topName(), "photos");
    EXPECT_EQ(LibraryAuthorization::photoLibrary().pendingAnswers(), 0);
}

TEST_F(CRootViewControllerTest, FirstRunCopiesOnlyTheMissingExampleAndMakesAPrivateKeyFolder) {
    // The folder must exist before the stream below opens its file: std::ofstream creates no
    // folders and would fail without a word.
    FileManager::createDirectory(documents());
    // The content differs from the bundled example, so a copy made over it would show up in the
    // comparison after launch.
    std::ofstream(documents() + "/Example.zip") << "mine";
    launch();

    EXPECT_EQ(FileManager::readTextFile(documents() + "/Example.zip"), "mine");
    auto resource = Bundle::mainBundle().pathForResource("TarnWell", "pdf");
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(FileManager::readFile(documents() + "/TarnWell.pdf"), FileManager::readFile(*resource));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(CRootViewController::kExampleFlagKey));
    struct stat info {};
    ASSERT_EQ(stat((documents() + "/.KeyFiles").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. 0700 lets the owner read,
    // write and enter, and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A later start copies nothing again, but makes a missing key folder.
    FileManager::removeItem(documents() + "/TarnWell.pdf");
    FileManager::removeItem(documents() + "/.KeyFiles");
    // The example flag is still set from the launch above, so a second controller loading its view
    // behaves like a later start.
    auto again = CRootViewController::initViewController();
    again->loadViewIfNeeded();
    EXPECT_FALSE(FileManager::fileExistsAtPath(documents() + "/TarnWell.pdf"));
    EXPECT_TRUE(FileManager::isDirectory(documents() + "/.KeyFiles"));
}

TEST_F(CRootViewControllerTest, WithNoTransfersTheRefreshStopsUntilTheMenuAppearsAgain) {
    // The listing of the saved tasks, and the start of the queue a moment
    // later, refresh the menu once: both come before the label is made stale.
    launchAndListSavedTasks();
    RunLoop::main().advanceBy(1.0);
    auto label = menu()->allProgressTitleLabel();
    EXPECT_EQ(label->text(), "No transfers");
    EXPECT_TRUE(menu()->allProgressBarView()->isHidden());
    EXPECT_FALSE(menu()->hasUpdateProgressTimer());
    // No banner: the table's bottom inset is the progress area and 50.
    EXPECT_EQ(menu()->contentTableView()->contentInset().bottom, menu()->progressView()->frame().size.height + 50);

    // Works as a marker: a refresh would write "No transfers" over it, so the text tells whether
    // one took place.
    label->setText("stale");
    RunLoop::main().advanceBy(10.0);
    EXPECT_EQ(label->text(), "stale") << "stopped timers do not refresh";
    // Covering the menu and coming back makes it appear again, which is what starts a refresh.
    home()->pushViewController(std::make_shared<UIViewController>(), false);
    backToMenu();
    EXPECT_EQ(label->text(), "No transfers") << "appearing again refreshes";
}

TEST_F(CRootViewControllerTest, FinishedTransferFileWaitsForTheDismissalThenPopsAndPushesTheBrowser) {
    launch();
    auto framework = CAppDelegate::sharedAppDelegate()->cframework();
    home()->pushViewController(std::make_shared<UIViewController>(), false);
    // With one screen pushed and another presented, the notification has both to clear before the
    // file browser can be shown.
    framework->rootViewPresentViewController(
        std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0));
    finishAnimations();
    ASSERT_NE(framework->presentedViewController(), nullptr);
    const std::string path = documents() + "/report.pdf";

    NotificationCenter::defaultCenter().postNotificationName(CRootViewController::kAutoEnterFolderNotification,
                                                             std::make_shared<std::string>(path));
    // Both defaults are read before the main loop moves, so they are written while the
    // notification is being posted and not after the delay.
    EXPECT_EQ(UserDefaults::standard().stringForKey("COPYFileName"), path);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("CopyFileFlag"));
    // The two steps lie on either side of the half second: 0.45 is still before it, and 0.45 + 0.1
    // = 0.55 is past it.
    RunLoop::main().advanceBy(0.45);
    EXPECT_EQ(home()->viewControllers().size(), 2u) << "nothing moves before half a second";
    RunLoop::main().advanceBy(0.1);
    finishAnimations();
    EXPECT_EQ(framework->presentedViewController(), nullptr);
    // The count is two both before and after: menu and plain screen, then menu and browser. The
    // name of the top screen is what proves the exchange.
    ASSERT_EQ(home()->viewControllers().size(), 2u);
    EXPECT_EQ(topName(), "files");
    EXPECT_EQ(opened.back()->selected, path);
}

TEST_F(CRootViewControllerTest, MoreMenuSlidesInAndOutAndInfoPushesAbout) {
    launch();
    auto more = menu()->navMoreBtn();
    ASSERT_NE(more, nullptr);
    menu()->moreBtnClicked(*more);
    finishAnimations();
    ASSERT_TRUE(menu()->isMoreViewOpen());
    EXPECT_EQ(menu()->moreView()->frame().origin.y, 0.0);

    menu()->moreBtnClicked(*more);
    // The menu counts as open until the slide has ended, not from the moment the button is
    // pressed.
    RunLoop::main().advanceBy(0.2);
    EXPECT_TRUE(menu()->isMoreViewOpen()) << "still sliding out";
    finishAnimations();
    EXPECT_FALSE(menu()->isMoreViewOpen());
    EXPECT_EQ(more->image()->name(), "more");

    // A row tap closes the menu at once.
    menu()->moreBtnClicked(*more);
    finishAnimations();
    // Row 0 is a header and opens no screen, so the closed menu is the effect of the tap itself
    // and not of a push.
    tapRow(0);
    EXPECT_FALSE(menu()->isMoreViewOpen());

    menu()->moreBtnClicked(*more);
    finishAnimations();
    UIButton dummy;
    menu()->moreInfoBtnClicked(dummy);
    finishAnimations();
    EXPECT_FALSE(menu()->isMoreViewOpen());
    EXPECT_EQ(topName(), "about");
}

TEST_F(CRootViewControllerTest, RecommendByMailWithoutAnAccountAlertsAndWithOneComposes) {
    CAppConfiguration configuration;
    // Set before launch so that the address can be looked for in the mail text further down.
    configuration.storePageURL = "https://store.example.net/app";
    launch(configuration);
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto framework = delegate->cframework();
    auto button = std::make_shared<UIBarButtonItem>();

    menu()->recommendButtonUpInSide(*button);
    auto sheet = delegate->currentActionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Recommend Quillmere");
    EXPECT_TRUE(sheet->pressButtonWithTitle("By Email"));
    finishAnimations();
    ASSERT_EQ(shownTitles().size(), 1u);
    EXPECT_EQ(DialogView::topDialog()->message(), "No mail account is set up on this device.");
    EXPECT_TRUE(DialogView::topDialog()->pressButtonAtIndex(0));
    finishAnimations();

    MFMailComposeViewController::setCanSendMail(true);
    // Called directly, without the action sheet, whose path to the mail choice was covered above.
    menu()->emailTo();
    finishAnimations();
    auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(framework->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->subject(), "Recommend Quillmere");
    EXPECT_NE(composer->messageBody().find("https://store.example.net/app"), std::string::npos);
    EXPECT_FALSE(composer->messageBodyIsHTML());
    // Plays the user's sending of the mail. The presented screen must go away in response, since
    // nothing in the test dismisses it.
    composer->finishWithResult(MFMailComposeViewController::kResultSent);
    finishAnimations();
    EXPECT_EQ(framework->presentedViewController(), nullptr);
}

}  // namespace
