/*
 * Tests how a tab bar controller places the selected screen, loads screens late and passes on
 * appearance calls. Two recording controllers write to one shared log, so the order of calls
 * between them can be checked. The same selection is tried with the tabs in a window and without
 * one, where the views move but no appearance call is made.
 */
#include "platform/ui/UITabBarController.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"

using namespace platform;
using namespace quilltest;

namespace {

class UITabBarControllerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        log = std::make_shared<std::vector<std::string>>();
        first = std::make_shared<RecordingController>("first", log);
        second = std::make_shared<RecordingController>("second", log);
        tabs = std::make_shared<UITabBarController>();
        tabs->setViewControllers({first, second});
    }
    std::shared_ptr<std::vector<std::string>> log;
    std::shared_ptr<RecordingController> first;
    std::shared_ptr<RecordingController> second;
    std::shared_ptr<UITabBarController> tabs;
};

TEST_F(UITabBarControllerTest, ShowsTheSelectedScreenAboveTheBar) {
    auto window = showInWindow(tabs);
    auto v = tabs->view();
    v->setFrame(Rect(0, 0, 320, 480));
    v->layoutIfNeeded();
    // The bar takes the bottom 49 points, and the screen gets the rest: 480 - 49 = 431.
    EXPECT_EQ(tabs->tabBar()->frame(), Rect(0, 431, 320, 49));
    EXPECT_EQ(first->view()->frame(), Rect(0, 0, 320, 431));
    EXPECT_EQ(first->parentPointer(), tabs.get());
    EXPECT_FALSE(second->isViewLoaded()) << "a tab that was never shown loads nothing";
    EXPECT_EQ(first->appearanceState(), UIViewController::AppearanceState::Appeared);
}

TEST_F(UITabBarControllerTest, SwitchingTabsMovesTheAppearanceCalls) {
    auto window = showInWindow(tabs);
    // Showing the window has already logged calls for the first tab, which would mix with those of
    // the switch.
    log->clear();
    tabs->setSelectedIndex(1);
    EXPECT_EQ(tabs->selectedViewController(), second);
    // Both "will" calls come before the views change places, and both "did" calls after.
    EXPECT_EQ(appearanceCalls(*log), (std::vector<std::string>{"first.viewWillDisappear", "second.viewWillAppear",
                                                               "first.viewDidDisappear", "second.viewDidAppear"}));
    EXPECT_EQ(first->view()->superviewPointer(), nullptr);
    EXPECT_EQ(second->view()->superviewPointer(), tabs->view().get());

    log->clear();
    // With two tabs, 5 is out of range: the selection stays at 1 and a warning is logged.
    tabs->setSelectedIndex(5);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(appearanceCalls(*log).empty());
    EXPECT_FALSE(warnings.empty());
}

TEST_F(UITabBarControllerTest, OffScreenSelectionMakesNoAppearanceCalls) {
    // The choice is made before the view is loaded, so loading has to pick up the second screen
    // instead of the first.
    tabs->setSelectedIndex(1);
    tabs->loadViewIfNeeded();
    EXPECT_EQ(second->view()->superviewPointer(), tabs->view().get());
    EXPECT_TRUE(appearanceCalls(*log).empty());
}

}  // namespace
