/*
 * Launches the application as a pad or a phone and checks which controllers and views the
 * framework controller holds after its panes, presented flows and loading indicator are driven.
 * Animated calls leave work pending until finishAnimations() completes it. A check placed before
 * that call therefore sees the immediate effect, and one placed after it sees the settled state.
 * Moving a check across the call changes what it proves.
 */
#include "shell/CFrameworkViewController.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITabBarController.h"

using namespace platform;

namespace {

// Launches as a pad and keeps the framework controller with its right-hand pane, which the layout
// tests measure.
class CFrameworkPadTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The device kind is chosen before launch(), so that the controllers are built for a pad.
        usePad();
        delegate = launch();
        framework = delegate->cframework();
        // A fatal failure in SetUp() keeps the test body from running, so the tests use these
        // pointers without checking them again.
        ASSERT_NE(framework, nullptr);
        right = framework->rightController();
        ASSERT_NE(right, nullptr);
    }
    std::shared_ptr<UIView> paneView() const { return right->view(); }
    // Index of a view among padRootView's subviews.
    int64_t placeOf(const std::shared_ptr<UIView>& view) const {
        const auto& subviews = framework->padRootView()->subviews();
        // A view that is not among the subviews gives the subview count, one past the last valid
        // index.
        return std::find(subviews.begin(), subviews.end(), view) - subviews.begin();
    }

    std::shared_ptr<CAppDelegate> delegate;
    std::shared_ptr<CFrameworkViewController> framework;
    std::shared_ptr<CRightViewController> right;
};

TEST_F(CFrameworkPadTest, DetailPaneShowsWidensAndReturns) {
    auto first = std::make_shared<UIViewController>();
    framework->detailViewShowViewController(first);
    // The pane is visible and the controller registered at once; only the pane's position waits
    // for the animation.
    EXPECT_FALSE(paneView()->isHidden());
    EXPECT_EQ(framework->detailViewController(), first);
    // It slides in from the right.
    EXPECT_EQ(first->view()->frame().x(), 0);
    finishAnimations();
    // On a screen 1024 wide, a left edge at 384 leaves 640 to its right.
    EXPECT_EQ(paneView()->frame().x(), 384);

    framework->detailViewBackToNormalScreen();  // already normal: nothing
    finishAnimations();
    EXPECT_FALSE(right->isFullScreen());
    framework->detailViewFullScreen();
    finishAnimations();
    EXPECT_TRUE(right->isFullScreen());
    EXPECT_EQ(paneView()->frame().x(), 0);
    EXPECT_EQ(paneView()->frame().width(), 1024);
    framework->detailViewFullScreen();  // already full: nothing
    finishAnimations();
    // The leading constraint carries the pane's left edge: 0 at full screen, 384 at normal width.
    // A second widening must not shift it.
    EXPECT_EQ(right->leadingConstraint()->constant(), 0);
    framework->detailViewBackToNormalScreen();
    finishAnimations();
    EXPECT_FALSE(right->isFullScreen());
    EXPECT_EQ(paneView()->frame().x(), 384);

    framework->detailViewDismiss();
    finishAnimations();
    // The controller, the pane's visibility and the old view are checked once the closing
    // animation has ended.
    EXPECT_EQ(framework->detailViewController(), nullptr);
    EXPECT_TRUE(paneView()->isHidden());
    EXPECT_EQ(first->view()->superview(), nullptr);
    framework->detailViewDismiss();  // an empty pane: nothing
}

TEST_F(CFrameworkPadTest, SecondDetailWhileFullScreenReturnsToNormalWidthFirst) {
    auto first = std::make_shared<UIViewController>();
    framework->detailViewShowViewController(first);
    finishAnimations();
    framework->detailViewFullScreen();
    finishAnimations();
    ASSERT_TRUE(right->isFullScreen());
    // Both places are read before the second controller arrives, since showing it swaps them.
    const int64_t paneAt = placeOf(paneView());
    const int64_t hiddenAt = placeOf(framework->fullHiddenView());

    auto second = std::make_shared<UIViewController>();
    // No finishAnimations() follows until the end, so the checks below prove that the return to
    // normal width does not wait for an animation.
    framework->detailViewShowViewController(second);
    // The first closed at once, the layout back to normal width, the pane and
    // the hidden view changed places.
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_FALSE(right->isFullScreen());
    EXPECT_EQ(right->leadingConstraint()->constant(), 384);
    EXPECT_EQ(paneView()->frame().x(), 384);
    EXPECT_EQ(placeOf(paneView()), hiddenAt);
    EXPECT_EQ(placeOf(framework->fullHiddenView()), paneAt);
    // A first controller left behind would make this 2.
    EXPECT_EQ(right->subViewControllers().size(), 1u);
    EXPECT_EQ(framework->detailViewController(), second);
    EXPECT_FALSE(paneView()->isHidden());
    // Whatever was still pending from the change must not widen the pane again when it completes.
    finishAnimations();
    EXPECT_FALSE(right->isFullScreen());
}

TEST_F(CFrameworkPadTest, OneFlowOverTheCentreAndTheBottomController) {
    auto home = framework->centerViewController();
    // With nothing presented, the centre itself is the root and there is no controller beneath it.
    EXPECT_EQ(framework->rootBottomViewController(), nullptr);
    EXPECT_EQ(framework->rootViewController(), home);

    auto firstFlow = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    framework->rootViewPresentViewControllerReserveDetailView(firstFlow, true);
    finishAnimations();
    // While a flow is up, it is the root, and the centre it covers becomes the bottom controller.
    EXPECT_EQ(framework->rootViewController(), firstFlow);
    EXPECT_EQ(framework->rootBottomViewController(), home);
    ASSERT_NE(firstFlow->presentingViewController(), nullptr);
    EXPECT_EQ(firstFlow->modalPresentationStyle(), UIModalPresentationStyle::CurrentContext);

    // A second flow takes the first one down first, without animation.
    auto secondFlow = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    framework->rootViewPresentViewControllerReserveDetailView(secondFlow, true);
    // Checked before finishAnimations(): the first flow is already down while the second is still
    // arriving.
    EXPECT_EQ(firstFlow->presentingViewController(), nullptr);
    // The unanimated removal leaves no controller waiting for an animation to end.
    EXPECT_TRUE(framework->centerController()->trashControllerArr()->empty());
    finishAnimations();
    ASSERT_EQ(framework->centerController()->subViewControllers()->size(), 1u);
    EXPECT_EQ(framework->rootViewController(), secondFlow);
    // Only the home menu and the second flow's host remain under the master.
    EXPECT_EQ(framework->centerController()->masterViewController()->childViewControllers().size(), 2u);

    framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(true);
    // An animated dismissal parks the outgoing controller here until its animation ends: 1 now, 0
    // after finishAnimations().
    EXPECT_EQ(framework->centerController()->trashControllerArr()->size(), 1u);
    finishAnimations();
    EXPECT_TRUE(framework->centerController()->trashControllerArr()->empty());
    EXPECT_EQ(framework->rootViewController(), home);
    EXPECT_EQ(framework->rootBottomViewController(), nullptr);
    // The flow's host is gone from the master too, which takes the count from 2 back to 1.
    EXPECT_EQ(framework->centerController()->masterViewController()->childViewControllers().size(), 1u);
    framework->rootViewDissmisPresentedViewControllerAndReserveDetailView(true);  // empty: nothing
}

TEST_F(CFrameworkPadTest, LoadingIndicatorShownTwiceLeavesOnlyTheSecond) {
    framework->fullLoadingViewShow("first");
    // Kept because the framework's pointer moves on to the second indicator, while the first must
    // still be checked.
    auto first = framework->fullLoadingView();
    framework->fullLoadingViewHidden();  // hiding with animation, still under way
    framework->fullLoadingViewShow("second");
    auto second = framework->fullLoadingView();
    ASSERT_NE(second, first);
    // Completes the first indicator's hiding and the second's showing together.
    finishAnimations();
    EXPECT_EQ(first->superview(), nullptr);
    // The end of the first one's hiding must not clear the pointer, which by now names the second.
    EXPECT_EQ(framework->fullLoadingView(), second);
    EXPECT_EQ(second->superview(), framework->view());
    EXPECT_TRUE(second->isShowing());
    framework->fullLoadingViewHidden();
    finishAnimations();
    EXPECT_EQ(framework->fullLoadingView(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(CFrameworkPadTest, OrientationMasksOfThePanes) {
    // The mask has one bit per orientation, as in UIKit: 8 + 16 = 24 covers the two landscape
    // ones.
    EXPECT_EQ(framework->supportedInterfaceOrientations(), 24u);
    EXPECT_FALSE(framework->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    framework->setAllowPortraitOniPad(true);
    // Allowing portrait adds its two bits, 2 + 4, so 24 becomes 30.
    EXPECT_EQ(framework->supportedInterfaceOrientations(), 30u);
    EXPECT_TRUE(framework->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_EQ(right->supportedInterfaceOrientations(), 30u);
    // Navigation and tab bar controllers turn to every orientation.
    EXPECT_EQ(framework->centerViewController()->supportedInterfaceOrientations(), 30u);
    EXPECT_EQ(UITabBarController().supportedInterfaceOrientations(), 30u);
    EXPECT_TRUE(UINavigationController().shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_EQ(framework->preferredStatusBarStyle(), 1);
}

// "Quillmere_DisplayIcon" decides the theme icon at the pad's first load.
class CFrameworkDisplayIconTest : public quilltest::ShellTest {};

TEST_F(CFrameworkDisplayIconTest, StoredTextDecidesTheThemeIcon) {
    struct Case {
        // nullopt stands for a key that is absent from the defaults.
        std::optional<std::string> stored;
        bool iconHidden;
        std::optional<std::string> storedAfter;
    };
    // An absent key shows the icon and is written back as "YES". Of the stored texts only "NO"
    // hides it; "maybe" shows it and stays as it was.
    const Case cases[] = {
        {std::nullopt, false, "YES"},
        {"NO", true, "NO"},
        {"YES", false, "YES"},
        {"maybe", false, "maybe"},
    };
    usePad();
    auto& defaults = UserDefaults::standard();
    for (const auto& c : cases) {
        // The choice is made at the first load, so the application of the previous row has to end
        // before a new one can read the next value.
        owner().end<UIApplication>();
        // Stored before launch(), because the load reads it.
        defaults.setObject(CFrameworkViewController::kDisplayIconKey,
                           c.stored ? std::optional<PlistValue>(*c.stored) : std::nullopt);
        auto framework = launch()->cframework();
        EXPECT_EQ(framework->themeIconImageView()->isHidden(), c.iconHidden) << c.stored.value_or("absent");
        EXPECT_EQ(framework->themeIconLabel()->isHidden(), c.iconHidden);
        // Hidden in every row, whatever the stored text says about the icon.
        EXPECT_TRUE(framework->tarnAppsView()->isHidden());
        EXPECT_EQ(defaults.stringForKey(CFrameworkViewController::kDisplayIconKey), c.storedAfter);
    }
}

// Launches without usePad(), which gives the phone layout.
class CFrameworkPhoneTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        framework = launch()->cframework();
        ASSERT_NE(framework, nullptr);
    }
    std::shared_ptr<CFrameworkViewController> framework;
};

TEST_F(CFrameworkPhoneTest, PresentedFlowsAreListedUntilDismissed) {
    auto screen = std::make_shared<UIViewController>();
    auto flow = std::make_shared<UINavigationController>(screen);
    framework->rootViewPresentViewController(flow);
    EXPECT_TRUE(framework->subPresentedviewControllers()->empty());  // listed when presented
    finishAnimations();
    ASSERT_EQ(framework->subPresentedviewControllers()->size(), 1u);

    // Dismissed through a screen inside it: the flow leaves the list.
    framework->rootViewDissmisPresentedViewController(screen);
    finishAnimations();
    EXPECT_TRUE(framework->subPresentedviewControllers()->empty());
    EXPECT_EQ(framework->presentedViewController(), nullptr);

    // The dismissal overrides take a listed flow out of the list.
    framework->rootViewPresentViewController(flow);
    finishAnimations();
    bool completed = false;
    // The completion writes to a local by reference, so finishAnimations() must run it before the
    // test ends.
    framework->dismissViewControllerAnimated(true, [&completed] { completed = true; });
    finishAnimations();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(framework->subPresentedviewControllers()->empty());
    framework->rootViewPresentViewController(flow);
    finishAnimations();
    // Without animation the list must be empty on return, so no finishAnimations() comes first.
    framework->dismissModalViewControllerAnimated(false);
    EXPECT_TRUE(framework->subPresentedviewControllers()->empty());
}

TEST_F(CFrameworkPhoneTest, ControllerNotPresentedThroughTheFrameworkDismissesItsOwn) {
    auto flow = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    framework->rootViewPresentViewController(flow);
    finishAnimations();
    // A flow presented by the home menu's stack, not through the framework.
    auto home = framework->centerViewController();
    auto other = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    // The framework's own flow comes down at once, before the home stack presents another.
    framework->dismissModalViewControllerAnimated(false);
    ASSERT_TRUE(home->presentViewController(other, false));
    // Copies the list itself, not the pointer to it, so a later change would show in the
    // comparison.
    const auto listed = *framework->subPresentedviewControllers();
    // The home stack belongs to no flow the framework lists, so the call falls through to what
    // that stack itself presented and leaves the list alone.
    framework->rootViewDissmisPresentedViewController(home);
    finishAnimations();
    EXPECT_EQ(*framework->subPresentedviewControllers(), listed);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(CFrameworkPhoneTest, PadOnlyOperationsDoNothingAndPhoneMasksArePortrait) {
    // The same calls fill the pane and cover the centre on a pad; here both must leave the getters
    // as they were after launch.
    framework->detailViewShowViewController(std::make_shared<UIViewController>());
    framework->rootViewPresentViewControllerReserveDetailView(
        std::make_shared<UINavigationController>(std::make_shared<UIViewController>()), false);
    EXPECT_EQ(framework->detailViewController(), nullptr);
    EXPECT_EQ(framework->rootBottomViewController(), nullptr);
    // The flow passed above did not become the root, as it would on a pad.
    EXPECT_EQ(framework->rootViewController(), framework->centerViewController());
    // 2 + 4 = 6, the two portrait bits alone, which is why landscape is refused below.
    EXPECT_EQ(framework->supportedInterfaceOrientations(), 6u);
    EXPECT_FALSE(framework->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
}

}  // namespace
