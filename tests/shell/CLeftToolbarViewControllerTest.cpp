// The pad's icon column: its pictures, the bottom group's place, home and
// info while a screen keeps them off, the finished file shown in its folder
// (with and without a flow over the centre), the screens it opens and the
// recommend menu.
#include "shell/CLeftToolbarViewController.h"

#include <gtest/gtest.h>

#include "FakeScreen.h"
#include "ShellTestSupport.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"
#include "shell/CSettingViewController.h"
#include "shell/ShellLayerHooks.h"

using namespace platform;

namespace {

using quilltest::FakeScreen;

class CLeftToolbarTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        usePad();
        installScreens(true);
    }

    void installScreens(bool withBrowser) {
        // Starts from an empty set and replaces the layer's whole set below. Calling this again
        // with false therefore takes away the file browser that SetUp() installed.
        CRootViewController::Screens screens;
        screens.about = quilltest::fakeScreenMaker(opened, "about");
        screens.progressScreen = [this] {
            // Made at the first request and then kept, so later requests get the same object and a
            // test can compare against it.
            if (!progress) progress = std::make_shared<FakeScreen>("progress");
            return progress;
        };
        if (withBrowser) screens.localFiles = quilltest::fakeLocalFilesMaker(opened);
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
    }

    void start(CAppConfiguration configuration = {}) {
        // The launch must come first, because the framework, the column and the home stack are all
        // read from the running app. The tests use these three without further checks.
        launch(std::move(configuration));
        framework = CAppDelegate::sharedAppDelegate()->cframework();
        ASSERT_NE(framework, nullptr);
        column = std::dynamic_pointer_cast<CLeftToolbarViewController>(framework->toolbarViewController());
        ASSERT_NE(column, nullptr);
        home = std::dynamic_pointer_cast<UINavigationController>(framework->centerViewController());
        ASSERT_NE(home, nullptr);
    }

    // The button that holds the picture.
    static std::shared_ptr<UIButton> buttonOf(const std::shared_ptr<UIImageView>& picture) {
        // Gives null when the picture doesn't sit directly inside a button.
        return std::dynamic_pointer_cast<UIButton>(picture->superview());
    }
    // The tap itself has to be accepted even while home and info are turned off. What the tests
    // check then is that the tap has no effect, not that the button refuses it.
    void tap(const std::shared_ptr<UIImageView>& picture) { ASSERT_TRUE(buttonOf(picture)->tap()); }

    // A screen pushed on the home menu's stack, a viewer in the detail pane
    // and, when asked, a flow over the centre.
    void busyCentre(bool withFlow) {
        // Kept in a member, so the test can still ask how the screen disappeared after the stack
        // has let go of it.
        pushed = std::make_shared<FakeScreen>("pushed");
        home->pushViewController(pushed, false);
        framework->detailViewShowViewController(std::make_shared<FakeScreen>("viewer"));
        if (withFlow) {
            flow = std::make_shared<CNavigationController>(std::make_shared<FakeScreen>("flow"), 0);
            // The flow covers the centre but leaves the detail pane alone, so both checks at the
            // end hold with or without it.
            framework->rootViewPresentViewControllerReserveDetailView(flow, true);
        }
        finishAnimations();
        ASSERT_NE(framework->detailViewController(), nullptr);
        // The menu and the pushed screen make two. Tests that later find two again, with another
        // name on top, know that the pushed screen was replaced and not covered.
        ASSERT_EQ(home->viewControllers().size(), 2u);
    }
    std::string topName() const {
        auto screen = std::dynamic_pointer_cast<FakeScreen>(home->topViewController());
        // The home menu isn't a FakeScreen, so a failed cast is read as being back at the menu.
        return screen ? screen->name : "menu";
    }
    std::shared_ptr<UINavigationController> presentedNavigation() const {
        return std::dynamic_pointer_cast<UINavigationController>(framework->presentedViewController());
    }
    void postFinishedFile(const std::string& path) {
        // The path travels as the notification's object, in a shared string.
        NotificationCenter::defaultCenter().postNotificationName(CLeftToolbarViewController::kAutoEnterFolderNotification,
                                                                 std::make_shared<std::string>(path));
    }

    std::shared_ptr<CFrameworkViewController> framework;
    std::shared_ptr<CLeftToolbarViewController> column;
    std::shared_ptr<UINavigationController> home;
    std::shared_ptr<FakeScreen> pushed;
    std::shared_ptr<CNavigationController> flow;
    std::shared_ptr<FakeScreen> progress;
    quilltest::FakeScreenList opened;
};

TEST_F(CLeftToolbarTest, EachButtonShowsItsPressedPictureOnlyWhileTheFingerIsDown) {
    start();
    EXPECT_EQ(column->versionImageView()->image()->name(), "pro_version");
    EXPECT_TRUE(column->homeBtnEnable());
    EXPECT_FALSE(column->autoEnterMode());
    struct Case {
        std::shared_ptr<UIImageView> picture;
        const char* normal;
        const char* pressed;
    };
    // One row for each button: its picture view and the image names expected at rest and under the
    // finger.
    const Case cases[] = {
        {column->homeBtnImageView(), "home_icon_ipad", "home_icon_ipad_c"},
        {column->progressBtnImageView(), "progress_icon_ipad", "progress_icon_ipad_c"},
        {column->settingBtnImageView(), "setting_icon_ipad", "setting_icon_ipad_c"},
        {column->recommendBtnImageView(), "recommend_icon_ipad", "recommend_icon_ipad_c"},
        {column->infoBtnImageView(), "info_icon_ipad", "info_icon_ipad_c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        ASSERT_NE(c.picture, nullptr);
        auto button = buttonOf(c.picture);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(c.picture->image()->name(), c.normal);
        button->touchDown();
        EXPECT_EQ(c.picture->image()->name(), c.pressed);
        // Lifting the finger outside restores the picture without a click. The second press below
        // ends inside, to cover the other way out.
        button->touchUpOutside();
        EXPECT_EQ(c.picture->image()->name(), c.normal);
        button->touchDown();
        button->touchUpInside();
        EXPECT_EQ(c.picture->image()->name(), c.normal) << "the click restores it too";
        finishAnimations();
        // Some of these clicks present a sheet. It's taken down without animation, so the next
        // button is tried with nothing in front.
        if (framework->presentedViewController()) framework->dismissViewControllerAnimated(false);
        finishAnimations();
    }
}

TEST_F(CLeftToolbarTest, BottomGroupEndsAHundredPointsAboveTheScreensBottomAfterEveryLayout) {
    start();
    auto group = column->expandView();
    ASSERT_NE(group, nullptr);
    const Rect before = group->frame();
    // The screen starts 768 points high, so the group's lower edge is expected at 668.
    EXPECT_EQ(before.maxY(), 768 - 100);
    EXPECT_TRUE(column->infoBtnImageView()->isDescendantOfView(group.get()));

    // Turned to portrait: the screen is taller and the group follows.
    Device::currentDevice().setScreenSize(768, 1024);
    // The group is first moved to the top, so the new position can come from nothing but the
    // layout pass: 1024 - 100 puts its lower edge at 924. Its x, width and height are compared
    // with the values from before the turn.
    group->setFrame(Rect(before.x(), 0, before.width(), before.height()));
    // Marks the view as needing layout; without this, layoutIfNeeded() could find nothing to do.
    column->view()->setNeedsLayout();
    column->view()->layoutIfNeeded();
    EXPECT_EQ(group->frame().maxY(), 1024 - 100);
    EXPECT_EQ(group->frame().x(), before.x());
    EXPECT_EQ(group->frame().width(), before.width());
    EXPECT_EQ(group->frame().height(), before.height());
}

TEST_F(CLeftToolbarTest, ShowInFolderWithAFlowOverTheCentreWaitsHalfASecondThenPopsAndPushes) {
    start();
    busyCentre(true);
    const std::string path = documents() + "/report.pdf";
    postFinishedFile(path);
    // The mode goes on as soon as the notification arrives and stays on through the wait, until
    // the browser has been pushed.
    EXPECT_TRUE(column->autoEnterMode());
    // The file's path and a flag are stored in the user defaults right away, not at the end of the
    // wait.
    EXPECT_EQ(UserDefaults::standard().stringForKey("COPYFileName"), path);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("CopyFileFlag"));
    // The browser is built straight away with the file already selected, and the column holds on
    // to it. During the wait it exists but isn't on the stack yet.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->selected, path);
    EXPECT_EQ(column->localSeachController(), opened[0]);

    // The flow and the viewer go at once; the stack waits.
    RunLoop::main().advanceBy(0.45);
    // With the flow gone, the home stack is the framework's root view controller again.
    EXPECT_EQ(framework->rootViewController(), home);
    EXPECT_EQ(flow->presentingViewController(), nullptr);
    EXPECT_EQ(home->viewControllers().size(), 2u) << "nothing moves before half a second";
    EXPECT_EQ(topName(), "pushed");

    // Brings the time to 0.55 seconds. Together with the check at 0.45 this pins the step to about
    // half a second after the notification.
    RunLoop::main().advanceBy(0.1);
    // Still two screens, but now the menu and the browser: the pushed screen was popped before the
    // browser went on.
    ASSERT_EQ(home->viewControllers().size(), 2u);
    EXPECT_EQ(topName(), "files");
    EXPECT_EQ(pushed->disappearedAnimated, false) << "popped without animation";
    EXPECT_EQ(opened[0]->appearedAnimated, true) << "pushed with animation";
    EXPECT_FALSE(column->autoEnterMode());
    finishAnimations();
    EXPECT_EQ(topName(), "files");
    EXPECT_EQ(framework->detailViewController(), nullptr);
}

TEST_F(CLeftToolbarTest, ShowInFolderWithNothingOverTheCentreClosesTheDetailAndPushesAtOnce) {
    start();
    busyCentre(false);
    // The rule of the home button does not apply here.
    auto list = std::make_shared<FakeScreen>("photos");
    // Turns home off on behalf of a list that stays alive to the end of the test. Showing the
    // finished file must go ahead regardless, and must leave home turned off, as the
    // homeBtnEnable() check below confirms.
    column->setHomeBtnEnableSourceController(false, list);

    postFinishedFile(documents() + "/song.mp3");
    // Checked before any time has passed. With no flow to take down first, the pop and the push
    // happen within the notification.
    ASSERT_EQ(home->viewControllers().size(), 2u);
    EXPECT_EQ(topName(), "files");
    EXPECT_EQ(pushed->disappearedAnimated, false);
    EXPECT_EQ(opened.back()->appearedAnimated, true);
    EXPECT_FALSE(column->autoEnterMode());
    EXPECT_FALSE(column->homeBtnEnable());
    finishAnimations();
    EXPECT_EQ(framework->detailViewController(), nullptr);
}

TEST_F(CLeftToolbarTest, ShowInFolderWithoutABrowserDoesNothing) {
    // Replaces the set from SetUp() before the launch, this time without a maker for the file
    // browser.
    installScreens(false);
    start();
    busyCentre(true);
    postFinishedFile(documents() + "/report.pdf");
    finishAnimations();
    EXPECT_FALSE(column->autoEnterMode());
    // The flag must stay unset too, so nothing is left behind in the defaults for a browser that
    // can't open.
    EXPECT_FALSE(UserDefaults::standard().boolForKey("CopyFileFlag"));
    // The flow, the detail pane and the stack are all as busyCentre() left them: the missing
    // browser is noticed before anything is closed.
    EXPECT_EQ(framework->rootViewController(), flow);
    EXPECT_NE(framework->detailViewController(), nullptr);
    EXPECT_EQ(topName(), "pushed");
    // The one trace of the ignored notification is a logged warning.
    EXPECT_FALSE(warnings.empty());
}

TEST_F(CLeftToolbarTest, HomeAndInfoDoNothingWhileTheirSourceLivesAndActOnceItIsReleased) {
    start();
    struct Case {
        const char* name;
        // Holds the getter and not the picture, so the same steps can run for either button
        // through the column.
        std::shared_ptr<UIImageView> (CLeftToolbarViewController::*picture)() const;
    };
    const Case cases[] = {{"home", &CLeftToolbarViewController::homeBtnImageView},
                          {"info", &CLeftToolbarViewController::infoBtnImageView}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        busyCentre(false);
        auto list = std::make_shared<FakeScreen>("photos");
        // The column is told who turned the buttons off, but must not keep that list alive. The
        // rest of the round depends on list.reset() really releasing it.
        column->setHomeBtnEnableSourceController(false, list);
        tap((*column.*c.picture)());
        finishAnimations();
        EXPECT_FALSE(column->homeBtnEnable());
        EXPECT_EQ(topName(), "pushed");
        EXPECT_EQ(framework->rootViewController(), home);
        EXPECT_NE(framework->detailViewController(), nullptr);

        // The list that turned them off has gone: the next tap turns them on
        // and acts.
        list.reset();
        tap((*column.*c.picture)());
        // Looked at before the animations run: the tap itself turns the buttons back on and then
        // acts, so no second tap is needed.
        EXPECT_TRUE(column->homeBtnEnable());
        finishAnimations();
        EXPECT_EQ(framework->detailViewController(), nullptr);
        if (std::string(c.name) == "home") {
            EXPECT_EQ(topName(), "menu");
            EXPECT_EQ(pushed->disappearedAnimated, true) << "going home is animated";
        } else {
            auto about = std::dynamic_pointer_cast<CNavigationController>(framework->rootViewController());
            ASSERT_NE(about, nullptr);
            EXPECT_EQ(std::dynamic_pointer_cast<FakeScreen>(about->topViewController())->name, "about");
            // Takes the about screen down and empties the stack by hand. busyCentre() below
            // expects to find the menu alone, and would otherwise count three screens where it
            // wants two.
            framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(false);
            home->popToRootViewControllerAnimated(false);
            finishAnimations();
        }
    }

    // A live list that turns them on again itself.
    auto list = std::make_shared<FakeScreen>("songs");
    column->setHomeBtnEnableSourceController(false, list);
    // The list is still alive here, so the buttons come back because it asked for that, not
    // because it was released.
    column->setHomeBtnEnableSourceController(true, list);
    busyCentre(false);
    tap(column->homeBtnImageView());
    finishAnimations();
    EXPECT_EQ(topName(), "menu");
}

TEST_F(CLeftToolbarTest, HomeWithAFlowOverTheCentreTakesItDownThenPopsAnimatedHalfASecondLater) {
    start();
    busyCentre(true);
    tap(column->homeBtnImageView());
    // Probed at 0.45 and 0.55 seconds, as for a finished file. At the first the flow is gone but
    // the pushed screen is still in place; by the second the pop has begun.
    RunLoop::main().advanceBy(0.45);
    EXPECT_EQ(framework->rootViewController(), home);
    EXPECT_EQ(topName(), "pushed");
    RunLoop::main().advanceBy(0.1);
    finishAnimations();
    EXPECT_EQ(framework->detailViewController(), nullptr);
    EXPECT_EQ(topName(), "menu");
    EXPECT_EQ(pushed->disappearedAnimated, true);
}

TEST_F(CLeftToolbarTest, ProgressAndANewSettingsScreenComeAsFormSheetsAndAboutOverTheCentre) {
    start();
    // The second round shows that the progress screen can be presented again after its first
    // navigation controller was dismissed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tap(column->progressBtnImageView());
        finishAnimations();
        auto sheet = presentedNavigation();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
        EXPECT_EQ(sheet->topViewController(), progress) << "the one progress screen, wrapped anew";
        framework->dismissViewControllerAnimated(true);
        finishAnimations();
    }

    // Holding the previous screen keeps it alive, so a new one can't turn up at the same address
    // and pass for the old one. It's null in the first round, where the comparison shows no more
    // than that a screen came.
    std::shared_ptr<UIViewController> firstSettings;
    for (int round = 0; round < 2; ++round) {
        tap(column->settingBtnImageView());
        finishAnimations();
        auto sheet = presentedNavigation();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
        auto settings = std::dynamic_pointer_cast<CSettingViewController>(sheet->topViewController());
        ASSERT_NE(settings, nullptr);
        EXPECT_NE(settings, firstSettings) << "a new settings screen each time";
        firstSettings = settings;
        framework->dismissViewControllerAnimated(true);
        finishAnimations();
    }

    // Gives the detail pane something to hold, so the check at the end can show that opening the
    // about screen empties it.
    framework->detailViewShowViewController(std::make_shared<FakeScreen>("viewer"));
    finishAnimations();
    tap(column->infoBtnImageView());
    finishAnimations();
    auto about = std::dynamic_pointer_cast<CNavigationController>(framework->rootViewController());
    ASSERT_NE(about, nullptr);
    // The about screen was the last one made, so it's the newest entry in the list.
    EXPECT_EQ(about->topViewController(), opened.back());
    EXPECT_EQ(opened.back()->name, "about");
    EXPECT_EQ(framework->detailViewController(), nullptr) << "the detail pane closes";
}

TEST_F(CLeftToolbarTest, RecommendSheetPointsAtItsPictureAndMailsOrOpensTheStore) {
    CAppConfiguration configuration;
    // The same address is looked for in the mail's text and in the list of opened links.
    configuration.storePageURL = "https://store.example.net/quillmere";
    start(configuration);
    // Taps the picture and returns whatever is presented as an alert controller, or null if it's
    // something else. Each choice takes the sheet down, so it's opened afresh for the next one.
    auto openSheet = [this] {
        tap(column->recommendBtnImageView());
        finishAnimations();
        return std::dynamic_pointer_cast<UIAlertController>(framework->presentedViewController());
    };

    auto sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preferredStyle(), UIAlertControllerStyle::ActionSheet);
    // Tells a title set to the empty string from no title at all, which would come back as "-".
    EXPECT_EQ(sheet->title().value_or("-"), "");
    EXPECT_EQ(sheet->message(), "Recommend Quillmere");
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) {
        titles.push_back(action->title());
        EXPECT_EQ(action->style(), UIAlertActionStyle::Default);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"By Email", "Rate in the Store", "Cancel"}));
    auto popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->sourceView(), column->recommendBtnImageView());
    // The rectangle is the picture's own bounds because a popover's source rectangle is measured
    // in its source view's coordinates.
    EXPECT_EQ(popover->sourceRect(), column->recommendBtnImageView()->bounds());

    // Cancel only takes the sheet down.
    EXPECT_TRUE(sheet->pressActionWithTitle("Cancel"));
    finishAnimations();
    EXPECT_EQ(framework->presentedViewController(), nullptr);
    EXPECT_TRUE(application().openedURLs().empty());
    EXPECT_TRUE(shownTitles().empty());

    // No mail account: the information alert, and nothing presented.
    ASSERT_TRUE(openSheet()->pressActionWithTitle("By Email"));
    finishAnimations();
    // Without a mail account the sheet closes and an alert takes its place; no composer is put up.
    EXPECT_EQ(framework->presentedViewController(), nullptr);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Info"});
    EXPECT_EQ(DialogView::topDialog()->message(), "No mail account is set up on this device.");
    EXPECT_TRUE(DialogView::topDialog()->pressButtonAtIndex(0));
    finishAnimations();

    // From here on the same menu entry leads to the composer and not to the alert.
    MFMailComposeViewController::setCanSendMail(true);
    ASSERT_TRUE(openSheet()->pressActionWithTitle("By Email"));
    finishAnimations();
    auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(framework->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->subject(), "Recommend Quillmere");
    EXPECT_NE(composer->messageBody().find("https://store.example.net/quillmere"), std::string::npos);
    EXPECT_FALSE(composer->messageBodyIsHTML());
    EXPECT_EQ(composer->mailComposeDelegate(), column);
    // Ends the composer as a user's cancel would. The column, as its delegate, has to take it
    // down.
    composer->finishWithResult(MFMailComposeViewController::kResultCancelled);
    finishAnimations();
    EXPECT_EQ(framework->presentedViewController(), nullptr);

    ASSERT_TRUE(openSheet()->pressActionWithTitle("Rate in the Store"));
    finishAnimations();
    // Compares the whole list, so it also shows that neither Cancel nor the two mail attempts
    // opened a link.
    EXPECT_EQ(application().openedURLs(), std::vector<std::string>{"https://store.example.net/quillmere"});
}

TEST_F(CLeftToolbarTest, StoreButtonWithoutAConfiguredPageOpensNothing) {
    // Starts with the default configuration, so no store page is set. The menu entry is still
    // offered; pressing it leaves a warning and opens no link.
    start();
    tap(column->recommendBtnImageView());
    finishAnimations();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(framework->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->pressActionWithTitle("Rate in the Store"));
    finishAnimations();
    EXPECT_TRUE(application().openedURLs().empty());
    EXPECT_FALSE(warnings.empty());
}

TEST_F(CLeftToolbarTest, UnloadedColumnNoLongerObservesFinishedFiles) {
    start();
    busyCentre(false);
    // Called by hand after a normal start, so the column object is still alive and could respond
    // if it were still registered.
    column->viewDidUnload();
    postFinishedFile(documents() + "/report.pdf");
    finishAnimations();
    // No browser was even built, which shows that the notification wasn't handled at all rather
    // than given up halfway.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(topName(), "pushed");
    EXPECT_FALSE(column->autoEnterMode());
}

}  // namespace
