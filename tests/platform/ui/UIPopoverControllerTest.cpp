/*
 * Shows a popover from a button on a tablet-sized screen and checks where its box lands, who may
 * close it and what is left in the window afterwards. A touch outside asks the delegate first and
 * tells it once the popover has closed; closing by code does neither. While it is up, the popover
 * adds its own views to the window, so the tests count the window's subviews to see that they are
 * gone. A popover has to be dismissed before it can be shown again.
 */
#include "platform/ui/UIPopoverController.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/UIButton.h"

using namespace platform;

namespace {
// Counts the question and the report separately, so a test can tell a refused dismissal (asked,
// not told) from one that went through.
class PopoverDelegate : public UIPopoverControllerDelegate {
public:
    bool allow = true;
    int asked = 0;
    int told = 0;
    bool popoverControllerShouldDismissPopover(UIPopoverController&) override {
        ++asked;
        return allow;
    }
    void popoverControllerDidDismissPopover(UIPopoverController&) override { ++told; }
};
}  // namespace

class UIPopoverControllerTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The idiom and screen size are set before the window is made; the boxes expected in the
        // placement test are worked out for this screen.
        Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Pad);
        Device::currentDevice().setScreenSize(1024, 768);
        root = std::make_shared<UIViewController>();
        window = showInWindow(root);
        anchor = std::make_shared<UIButton>(Rect(100, 600, 186, 140));
        anchor->setTitleForState("Add", UIControlStateNormal);
        root->view()->addSubview(anchor);
        content = std::make_shared<quilltest::RecordingController>("content", log);
        popover = std::make_shared<UIPopoverController>(content);
        popover->setPopoverContentSize(Size{320, 480});
        popover->setDelegate(delegate);
    }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIButton> anchor;
    std::shared_ptr<quilltest::RecordingController> content;
    std::shared_ptr<UIPopoverController> popover;
    std::shared_ptr<PopoverDelegate> delegate = std::make_shared<PopoverDelegate>();
};

TEST_F(UIPopoverControllerTest, PlacementFollowsTheArrowAndStaysOnScreen) {
    struct Case {
        Rect anchor;
        uint64_t arrows;
        uint64_t chosen;
        Rect box;
    };
    // First row: the anchor's centre is x = 100 + 93 = 193, and half of the 320 wide box to the
    // left gives 33. The box ends at 107 + 480 = 587, which leaves 13 to the anchor's top at 600.
    // Second row: 20 - 160 = -140 is moved to 0. Third row: a 480 high box does not fit above y =
    // 100, so it starts 13 below the anchor's bottom, at 140 + 13 = 153.
    const Case cases[] = {
        // Above the anchor, centred on it.
        {Rect(100, 600, 186, 140), UIPopoverArrowDirectionDown, UIPopoverArrowDirectionDown, Rect(33, 107, 320, 480)},
        // Near the left edge: pushed right to stay on screen.
        {Rect(0, 600, 40, 40), UIPopoverArrowDirectionDown, UIPopoverArrowDirectionDown, Rect(0, 107, 320, 480)},
        // No room above: below, when the arrow may point up.
        {Rect(500, 100, 40, 40), UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp, Rect(360, 153, 320, 480)},
    };
    for (const auto& c : cases) {
        anchor->setFrame(c.anchor);
        // The rectangle is in the coordinates of the view passed with it, hence the anchor's
        // bounds and not its frame.
        ASSERT_TRUE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                                            c.arrows, false));
        EXPECT_EQ(popover->popoverArrowDirection(), c.chosen);
        EXPECT_EQ(popover->popoverView()->frame(), c.box);
        EXPECT_EQ(content->view()->superviewPointer(), popover->popoverView().get());
        EXPECT_EQ(content->view()->frame(), Rect(0, 0, 320, 480));
        // Needed before the next row, since a popover that is still up refuses to be shown again.
        popover->dismissPopoverAnimated(false);
        EXPECT_EQ(content->view()->windowPointer(), nullptr);
    }
}

TEST_F(UIPopoverControllerTest, ATapOutsideAsksTheDelegateAndCodeClosesWithoutTellingIt) {
    ASSERT_TRUE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor->bounds(), anchor, UIPopoverArrowDirectionDown, true));
    finishAnimations();
    EXPECT_EQ(quilltest::appearanceCalls(*log), (std::vector<std::string>{"content.viewWillAppear", "content.viewDidAppear"}));
    // A second showing is refused.
    EXPECT_FALSE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor->bounds(), anchor, UIPopoverArrowDirectionDown, false));

    // The anchor lies under the layer: it is no longer on screen by name,
    // and a finger on it taps outside.
    UIDriver driver;
    EXPECT_FALSE(driver.tap("Add"));
    EXPECT_EQ(delegate->asked, 0);
    // The touch needs a point on the screen, not one inside the button. The anchor starts below
    // the box, whose bottom edge is at 587, so its centre counts as outside.
    const Rect under = anchor->convertRectToView(anchor->bounds(), nullptr);
    delegate->allow = false;
    // The touch itself succeeds even though the delegate then refuses the dismissal: it is asked
    // once, the popover stays and nothing is reported.
    EXPECT_TRUE(driver.touch(Point{under.midX(), under.midY()})) << driver.lastError();
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->told, 0);

    delegate->allow = true;
    EXPECT_TRUE(driver.touch(Point{under.midX(), under.midY()})) << driver.lastError();
    finishAnimations();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->told, 1);
    EXPECT_EQ(content->view()->windowPointer(), nullptr);
    // The one subview left is the root controller's view.
    EXPECT_EQ(window->subviews().size(), 1u) << "the layer and the box are gone";

    ASSERT_TRUE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor->bounds(), anchor, UIPopoverArrowDirectionDown, false));
    popover->dismissPopoverAnimated(false);
    // The counts are those from the two touches above: closing by code neither asked nor told.
    // With nothing showing, touchOutside then answers false.
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(delegate->told, 1);
    EXPECT_FALSE(popover->touchOutside());
}

TEST_F(UIPopoverControllerTest, AViewOutsideAWindowCannotAnchorAndADroppedPopoverLeavesTheWindow) {
    auto loose = std::make_shared<UIView>(Rect(0, 0, 10, 10));
    EXPECT_FALSE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        loose->bounds(), loose, UIPopoverArrowDirectionDown, false));
    EXPECT_FALSE(popover->isPopoverVisible());

    ASSERT_TRUE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor->bounds(), anchor, UIPopoverArrowDirectionDown, false));
    // Being on screen does not keep a popover alive, so whoever shows one has to hold on to it.
    // When the last owner lets go, its views must leave the window as well.
    popover.reset();
    EXPECT_EQ(window->subviews().size(), 1u);
}
