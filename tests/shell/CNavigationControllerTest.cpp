/*
 * Drives the navigation controller that shows a transfer strip and holds a banner at the bottom,
 * and checks both in a simulated window. For the strip, transfers are requested from the real task
 * centre, a scripted connector starts them and reports on them, and settling lets this reach the
 * centre before the strip is shown. From then on the strip lives on timers of the driven clock, so
 * a test moves time itself and reads labels, frames, timer flags and the number of scheduled
 * calls. The holder and back button tests need no transfers and reset the navigation hooks when
 * they end.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "TaskCenterFixture.h"
#include "platform/services/Device.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIImageView.h"
#include "shell/CCustomButtons.h"
#include "shell/CNavigationController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CTaskObject.h"

using namespace quilltest;
using namespace platform;

namespace {

// Modes are bits joined with OR: the protocol and the direction together make up the mode that the
// fixture passes on with each request.
constexpr uint64_t kDownload = CTaskObject::kModeFTP | CTaskObject::kModeDownload;
constexpr uint64_t kUpload = CTaskObject::kModeFTP | CTaskObject::kModeUpload;

// A screen that lays itself out around the strip, as the browsers do.
class LayoutScreen : public UIViewController, public CNavigationControlerDelegate {
public:
    // Counts the calls instead of laying anything out, so a test can tell exactly how often the
    // controller asked its top screen to make room.
    void updateFrame() override { ++updateFrames; }
    int updateFrames = 0;
};

// The strip with the real task centre and the scripted connector, on the
// driven clock, in a window of 320 x 600 points.
class TransferStripTest : public TaskCenterFixture {
protected:
    // The screen size is set before the window is made, since the frames checked later rest on 320
    // x 600. The last line runs the work queued by the first appearance, so a test starts with an
    // idle loop and its counts of scheduled calls hold nothing but its own.
    void SetUp() override {
        TaskCenterFixture::SetUp();
        prepareViewLayer(warnings);
        Device::currentDevice().setScreenSize(320, 600);
        screenOnTop = std::make_shared<LayoutScreen>();
        navigation = std::make_shared<CNavigationController>(screenOnTop, 0);
        window = std::make_shared<UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        loop().runUntilIdle();
    }
    // Takes things down in the reverse order of SetUp: controller and window are let go before the
    // view layer is cleared, and the base fixture goes last.
    void TearDown() override {
        navigation.reset();
        window.reset();
        clearViewLayer();
        TaskCenterFixture::TearDown();
    }
    static RunLoop& loop() { return RunLoop::main(); }
    // One running download, and the strip shown for it on that controller.
    void showStripForOneDownload(const std::shared_ptr<CNavigationController>& controller) {
        // The download must be running before the strip is asked for, because waiting transfers
        // alone show nothing. Hence the connector settles first, and the final idle run carries
        // out the immediate first tick that fills in the labels.
        requestMany(kDownload, 1, "down");
        FakeConnector::settle();
        controller->showProgressView();
        loop().runUntilIdle();
    }
    // Both readers look at the window's root controller, so they tell nothing about a strip shown
    // on a presented flow.
    std::string countText() const { return navigation->progressTextLabel()->text(); }
    std::string closeText() const { return navigation->progressCloseLabel()->text(); }

    std::vector<std::string> warnings;
    std::shared_ptr<LayoutScreen> screenOnTop;
    std::shared_ptr<CNavigationController> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(TransferStripTest, WaitingTransfersAloneShowNothingAndStartNoTimer) {
    // Starting is stopped before the requests are made. In the other order the downloads could
    // start, and the case of nothing running would be lost.
    center()->stopStartingTasks();
    requestMany(kDownload, 2, "wait");
    ASSERT_EQ(center()->downloadArray().size(), 2u);
    navigation->showProgressView();
    loop().runUntilIdle();
    EXPECT_FALSE(navigation->isShowingProgressView());
    EXPECT_FALSE(navigation->isShowingProgressTextView());
    EXPECT_FALSE(navigation->hasProgressUpdateTimer());
    // Nothing scheduled at all means that no timer was left behind, not even one that the two
    // flags would miss.
    EXPECT_EQ(loop().pendingScheduledCount(), 0u);
}

TEST_F(TransferStripTest, BarAndCountFollowTheTaskCentre) {
    // 3 running and 2 waiting: two downloads run and one waits; one upload
    // runs, and one more waits because starting has been stopped.
    requestMany(kDownload, 3, "down");
    requestMany(kUpload, 1, "up");
    // Stopped between the two upload requests, so that "up" runs and "late" stays in the queue.
    center()->stopStartingTasks();
    requestMany(kUpload, 1, "late");
    FakeConnector::settle();
    // The connector sees just the started tasks: two downloads and one upload. The two waiting
    // ones count in the total of five but not here.
    ASSERT_EQ(connector->startedTasks().size(), 3u);

    navigation->showProgressView();
    loop().runUntilIdle();
    ASSERT_TRUE(navigation->isShowingProgressView());
    ASSERT_TRUE(navigation->isShowingProgressTextView());
    // With transfers waiting, the bar shows the running share and not the bytes moved: 3 running
    // of 5 is 0.6, although no progress has been reported.
    EXPECT_FLOAT_EQ(navigation->progressBarView()->progress(), 0.6f);
    EXPECT_EQ(countText(), "3 of 5 transfers running");
    EXPECT_EQ(closeText(), "Closes in 6 s");
}

TEST_F(TransferStripTest, AllRunningShowsTheirMeanProgress) {
    requestMany(kDownload, 2, "down");
    FakeConnector::settle();
    ASSERT_EQ(connector->startedTasks().size(), 2u);
    // Nothing waits here, so the bar turns to the mean of the reported values: (0.2 + 0.6) / 2 =
    // 0.4. After the first download reports 1.0 it becomes (1.0 + 0.6) / 2 = 0.8.
    connector->reportProgress(connector->startedTasks()[0], 0.2);
    connector->reportProgress(connector->startedTasks()[1], 0.6);
    FakeConnector::settle();
    navigation->showProgressView();
    loop().runUntilIdle();
    EXPECT_FLOAT_EQ(navigation->progressBarView()->progress(), 0.4f);
    EXPECT_EQ(countText(), "2 transfers running");

    // The refresh every 3 seconds picks up new progress, also once the
    // strip has closed.
    connector->reportProgress(connector->startedTasks()[0], 1.0);
    FakeConnector::settle();
    // Nine seconds take in the close of the text part at 6 s and one more refresh at 9 s, so the
    // bar is read while it stands alone.
    loop().advanceBy(9.0);
    EXPECT_FALSE(navigation->isShowingProgressTextView());
    EXPECT_FLOAT_EQ(navigation->progressBarView()->progress(), 0.8f);
}

// The first tick comes at once and the others one second apart, so the seventh falls 6 s after the
// show. Tick 1 writes 6, tick 6 at 5 s writes 1, and tick 7 empties the label and closes the text
// part.
TEST_F(TransferStripTest, CountdownClosesTheTextPartOnItsSeventhTick) {
    requestMany(kDownload, 1, "down");
    FakeConnector::settle();
    navigation->showProgressView();
    loop().runUntilIdle();  // the immediate first tick
    struct Step {
        // Seconds since the strip was shown, not since the step before.
        double at;
        const char* closeText;
        bool stripShown;
    };
    const Step steps[] = {{0, "Closes in 6 s", true}, {1, "Closes in 5 s", true}, {2, "Closes in 4 s", true},
                          {3, "Closes in 3 s", true}, {4, "Closes in 2 s", true}, {5, "Closes in 1 s", true},
                          {6, "", false}};
    double now = 0;
    for (const auto& step : steps) {
        // The clock moves by a difference, so the absolute time of the step is turned into one.
        // The first step moves it by 0 and checks what the immediate tick left.
        loop().advanceBy(step.at - now);
        now = step.at;
        SCOPED_TRACE(step.at);
        EXPECT_EQ(closeText(), step.closeText);
        EXPECT_EQ(navigation->isShowingProgressTextView(), step.stripShown);
    }
    // Closing the text part keeps the bar and its refresh, stops the
    // countdown and tells the top screen to lay itself out.
    EXPECT_TRUE(navigation->isShowingProgressView());
    EXPECT_FALSE(navigation->hasProgressTextTimer());
    EXPECT_TRUE(navigation->hasProgressUpdateTimer());
    // The count runs from SetUp, so a value of 1 also means that showing the strip and the six
    // earlier ticks asked for no layout.
    EXPECT_EQ(screenOnTop->updateFrames, 1);
}

TEST_F(TransferStripTest, SecondShowRestartsTheCountdownAndKeepsOneRefreshTimer) {
    showStripForOneDownload(navigation);
    loop().advanceBy(3.0);
    EXPECT_EQ(closeText(), "Closes in 3 s");
    // Taken while both the countdown and the refresh are scheduled. Equal counts later prove that
    // showing again replaced the timers and did not add a second set.
    const size_t scheduled = loop().pendingScheduledCount();

    navigation->showProgressView();
    navigation->showProgressView();  // twice in one turn: still one immediate tick
    loop().runUntilIdle();
    EXPECT_EQ(closeText(), "Closes in 6 s");
    EXPECT_EQ(loop().pendingScheduledCount(), scheduled);

    // After the strip closed, a show brings it back with a fresh countdown.
    loop().advanceBy(6.0);
    // The countdown has to be over at this point, or the next show would merely restart a running
    // one and repeat the case above.
    ASSERT_FALSE(navigation->isShowingProgressTextView());
    navigation->showProgressView();
    loop().runUntilIdle();
    EXPECT_TRUE(navigation->isShowingProgressTextView());
    EXPECT_EQ(closeText(), "Closes in 6 s");
    EXPECT_EQ(loop().pendingScheduledCount(), scheduled);
}

TEST_F(TransferStripTest, LastTransferEndingHidesEverythingWithinThreeSeconds) {
    showStripForOneDownload(navigation);
    loop().advanceBy(1.0);
    // Remembered before the download ends, so the check below measures the hiding alone.
    const int before = screenOnTop->updateFrames;

    connector->reportFinished(connector->startedTasks()[0]);
    FakeConnector::settle();
    ASSERT_TRUE(center()->downloadArray().empty());
    // The clock ends at 1 + 3 = 4 s, ahead of the countdown's own close at 6 s. What hides the
    // strip is therefore the refresh, which finds no transfers left.
    loop().advanceBy(3.0);
    EXPECT_FALSE(navigation->isShowingProgressView());
    EXPECT_FALSE(navigation->isShowingProgressTextView());
    EXPECT_FALSE(navigation->hasProgressUpdateTimer());
    EXPECT_FALSE(navigation->hasProgressTextTimer());
    // Bar and text part go together, and the screen is told once for both.
    EXPECT_EQ(screenOnTop->updateFrames, before + 1);
    EXPECT_EQ(loop().pendingScheduledCount(), 0u);
}

TEST_F(TransferStripTest, StripAndBarSitJustAboveTheBottomMargin) {
    showStripForOneDownload(navigation);
    ASSERT_DOUBLE_EQ(navigation->view()->bounds().height(), 600.0);
    // Read from the view so that the expected positions hold whatever height the bar has.
    const double barHeight = navigation->progressBarView()->frame().height();
    // Until placed, both sit at the top.
    EXPECT_DOUBLE_EQ(navigation->progressTextView()->frame().y(), 0.0);

    navigation->showProgressViewAtBottomMargin(44);
    // The margin leaves 600 - 44 = 556 as the lower edge. The text part is 39 high and starts at
    // 556 - 39 = 517, and the bar rests on top of it.
    EXPECT_DOUBLE_EQ(navigation->progressTextView()->frame().y(), 517.0);
    EXPECT_DOUBLE_EQ(navigation->progressBarView()->frame().y(), 517.0 - barHeight);
    EXPECT_DOUBLE_EQ(navigation->progressBarView()->frame().width(), 320.0);

    loop().advanceBy(6.0);  // the text part closes
    // With the text part closed, placing again drops the bar by those 39 points, so its lower edge
    // meets the margin at 556.
    navigation->showProgressViewAtBottomMargin(44);
    EXPECT_DOUBLE_EQ(navigation->progressBarView()->frame().y(), 556.0 - barHeight);
}

// A progress screen stand-in.
class FakeProgressScreen : public UIViewController {};

TEST_F(TransferStripTest, TapOnTheStripOfAPresentedFlowOpensTheProgressScreen) {
    auto progressScreen = std::make_shared<FakeProgressScreen>();
    // The hook supplies the screen to open. It holds the pointer by value, so the same object
    // comes back and can be compared below.
    ShellLayerHooks::change(
        [&](ShellLayerHooks& layer) { layer.navigation.progressScreen = [progressScreen] { return progressScreen; }; });
    // A flow presented over the window's root (the framework controller).
    auto flow = std::make_shared<CNavigationController>(std::make_shared<LayoutScreen>(), 0);
    ASSERT_TRUE(navigation->presentViewController(flow, false));
    showStripForOneDownload(flow);
    ASSERT_TRUE(flow->isShowingProgressTextView());

    UIDriver driver(window);
    // The last subview lies in front of the others, so it is the one that a tap on the strip
    // reaches. The driver's error text is read just when the tap fails.
    ASSERT_TRUE(driver.tapView(flow->progressTextView()->subviews().back())) << driver.lastError();
    driver.settle();
    // The text after the check is evaluated on failure alone, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    auto presented = std::dynamic_pointer_cast<CNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    // The flow has to be gone and a new controller around the progress screen put in its place,
    // presented by the root. Comparing with the old flow rules out that it simply stayed up.
    EXPECT_NE(presented, flow);
    EXPECT_EQ(presented->topViewController(), progressScreen);
    EXPECT_EQ(presented->modalPresentationStyle(), UIModalPresentationStyle::CurrentContext);
    EXPECT_FALSE(flow->presentingViewController());
}

TEST_F(TransferStripTest, TapWithoutAProgressScreenOnlyDismisses) {
    auto flow = std::make_shared<CNavigationController>(std::make_shared<LayoutScreen>(), 0);
    ASSERT_TRUE(navigation->presentViewController(flow, false));
    showStripForOneDownload(flow);
    // Taps the control directly, without the driver's search for a point on the screen. Settling
    // afterwards lets the dismissal finish before it is checked.
    UIControl& button = *std::static_pointer_cast<UIControl>(flow->progressTextView()->subviews().back());
    ASSERT_TRUE(button.tap());
    UIDriver(window).settle();
    EXPECT_FALSE(navigation->presentedViewController());
}

// The holder and the bar look, without transfers.
class NavigationControllerTest : public ShellTest {
protected:
    // A test's hook may read its own locals: cleared before they are gone.
    void TearDown() override {
        ShellLayerHooks::change([](ShellLayerHooks& layer) { layer.navigation = {}; });
        ShellTest::TearDown();
    }
};

TEST_F(NavigationControllerTest, BarLookAndHolderPlace) {
    // The hook captures this variable by reference, so assigning to it changes what the next
    // layout pass reads.
    float offset = 0.0f;
    ShellLayerHooks::change(
        [&](ShellLayerHooks& layer) { layer.navigation.bottomOffset = [&offset] { return offset; }; });
    auto navigation = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
    auto window = showInWindow(navigation);
    const auto& attributes = navigation->navigationBar()->titleTextAttributes();
    // The attributes are optional, and the lines below dereference them. Stopping here keeps a
    // missing one from being read.
    ASSERT_TRUE(attributes.strokeWidth && attributes.font && attributes.foregroundColor);
    EXPECT_EQ(*attributes.strokeWidth, -1.0);
    EXPECT_EQ(attributes.font->name, "Helvetica");
    EXPECT_EQ(attributes.font->pointSize, 23.0);
    EXPECT_EQ(*attributes.foregroundColor, Color::whiteColor());
    EXPECT_TRUE(navigation->view()->clipsToBounds());

    // Until the banner is put to use the holder is hidden and lets touches through, so an empty
    // strip cannot block the screen beneath.
    auto holder = navigation->toolbarBannerView();
    EXPECT_TRUE(holder->isHidden());
    EXPECT_FALSE(holder->isUserInteractionEnabled());
    const Rect view = navigation->view()->bounds();
    // Placed after loading; every layout pass then follows the window's
    // bottom inset.
    EXPECT_EQ(holder->frame(), Rect(0, view.height() - 50 - 34, view.width(), 50));
    offset = 20.0f;
    // Changing the offset marks nothing for layout, so the view is marked and the pass run by
    // hand. With 20 the holder's top is the height - 50 - 20, and with 0 it touches the lower
    // edge.
    navigation->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(holder->frame(), Rect(0, view.height() - 50 - 20, view.width(), 50));
    offset = 0.0f;
    navigation->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(holder->frame(), Rect(0, view.height() - 50, view.width(), 50));

    navigation->useToolbarBanner();
    EXPECT_FALSE(holder->isHidden());
    EXPECT_TRUE(holder->isUserInteractionEnabled());
    EXPECT_EQ(holder->alpha(), 1.0);
    // The holder stays above the screens' content.
    navigation->pushViewController(std::make_shared<UIViewController>(), false);
    // The first subview is the rearmost, so the pushed screen's view lies behind the holder.
    EXPECT_EQ(navigation->view()->subviews().front(), navigation->topViewController()->view());
}

TEST_F(NavigationControllerTest, PushEmptiesTheHolder) {
    auto navigation = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
    auto window = showInWindow(navigation);
    navigation->useToolbarBanner();
    // The test keeps its own reference, so the toolbar outlives its removal and can be asked for
    // its superview.
    auto toolbar = std::make_shared<UIView>(Rect(0, 0, 320, 50));
    navigation->toolbarBannerView()->addSubview(toolbar);
    navigation->pushViewController(std::make_shared<UIViewController>(), true);
    EXPECT_TRUE(navigation->toolbarBannerView()->subviews().empty());
    EXPECT_FALSE(toolbar->superview());
}

TEST_F(NavigationControllerTest, BackButtonsOfTheScreens) {
    // The custom back view: arrow, caption, and a button over both.
    int taps = 0;
    // The parts fill a view of 65 x 30: the arrow takes 12 points and the caption the other 53.
    // The arrow is 21 high and centred, which puts it at (30 - 21) / 2 = 4.5. The button comes
    // last in the list and so lies over both.
    auto backView = CCustomButtons::customBackBtnViewWithAction([&](UIControl&) { ++taps; });
    EXPECT_EQ(backView->frame(), Rect(0, 0, 65, 30));
    ASSERT_EQ(backView->subviews().size(), 3u);
    EXPECT_EQ(backView->subviews()[0]->frame(), Rect(0, 4.5, 12, 21));
    auto caption = std::dynamic_pointer_cast<UILabel>(backView->subviews()[1]);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "Back");
    EXPECT_EQ(caption->frame(), Rect(12, 0, 53, 30));
    auto button = std::dynamic_pointer_cast<UIControl>(backView->subviews()[2]);
    ASSERT_TRUE(button && button->tap());
    EXPECT_EQ(taps, 1);

    // An empty back item on the screen below; nothing for a root or a loose screen.
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    auto third = std::make_shared<UIViewController>();
    auto navigation = std::make_shared<CNavigationController>(first, 0);
    navigation->pushViewController(second, false);
    navigation->pushViewController(third, false);
    // The bar takes its back button from the screen below the one on show, so the call for the
    // third screen sets the item of the second and leaves the first alone.
    CCustomButtons::setBackButtonOnCurrentViewController(third);
    auto back = second->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "");
    EXPECT_FALSE(back->hasAction());
    EXPECT_EQ(back->backButtonTitlePositionAdjustment(), (Point{-8, 0}));
    EXPECT_FALSE(first->navigationItem()->backBarButtonItem());
    // A root has no screen below it and a loose screen has no stack, so both calls must return
    // without setting an item.
    CCustomButtons::setBackButtonOnCurrentViewController(first);
    CCustomButtons::setBackButtonOnCurrentViewController(std::make_shared<UIViewController>());
    EXPECT_FALSE(first->navigationItem()->backBarButtonItem());
    EXPECT_EQ(navigation->navigationBar()->backButtonTitle(), "");
}

}  // namespace
