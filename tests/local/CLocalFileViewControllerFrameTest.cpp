// The room the local browser keeps at the bottom for its toolbar and the
// transfer strip, with the real task centre and the scripted connector.
#include <gtest/gtest.h>

#include "TaskCenterFixture.h"
#include "local/CLocalFileViewController.h"
#include "platform/services/Device.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIProgressView.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarControl.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CTaskObject.h"

using namespace quilltest;
using namespace platform;

namespace {

// Runs the browser on a fixed 320 by 600 screen, because the positions checked below are absolute.
// The controllers are kept as members so that TearDown can release them before the view layer is
// cleared.
class LocalBrowserFrameTest : public TaskCenterFixture {
protected:
    void SetUp() override {
        TaskCenterFixture::SetUp();
        prepareViewLayer(warnings);
        Device::currentDevice().setScreenSize(320, 600);
    }
    void TearDown() override {
        navigation.reset();
        window.reset();
        clearViewLayer();
        TaskCenterFixture::TearDown();
    }

    std::vector<std::string> warnings;
    std::shared_ptr<CNavigationController> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(LocalBrowserFrameTest, ToolbarAndABarWithoutItsTextLeave52AndAHalfPoints) {
    auto browser = CLocalFileViewController::initViewController();
    browser->setControllerMode(CLocalFileViewController::kModeLocalFiles);
    navigation = std::make_shared<CNavigationController>(browser, 0);
    window = std::make_shared<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto& loop = RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return browser->scansStarted() > 0 && !browser->isScanning(); }, 10));
    ASSERT_TRUE(browser->toolBar() && browser->toolBar()->superviewPointer());
    EXPECT_DOUBLE_EQ(browser->tableView()->contentInset().bottom, 50.0);

    // One download gives the strip something to show; the connector is settled before the strip is
    // asked for.
    requestMany(CTaskObject::kModeFTP | CTaskObject::kModeDownload, 1, "down");
    FakeConnector::settle();
    navigation->showProgressView();
    loop.runUntilIdle();
    ASSERT_TRUE(navigation->isShowingProgressTextView());
    // Moves the run loop's clock on instead of waiting for real. The checks after it make sure the
    // text is gone while the bar itself stays.
    loop.advanceBy(6.0);  // the text strip closes and the screen lays itself out again
    ASSERT_TRUE(navigation->isShowingProgressView());
    ASSERT_FALSE(navigation->isShowingProgressTextView());
    // The 50 points of the toolbar plus 2.5 for the bar without its text. The scroll indicators
    // must keep the same distance, or they would run behind the bar.
    EXPECT_DOUBLE_EQ(browser->tableView()->contentInset().bottom, 52.5);
    EXPECT_DOUBLE_EQ(browser->tableView()->scrollIndicatorInsets().bottom, 52.5);
    const double barHeight = navigation->progressBarView()->frame().height();
    // The bar sits directly on the toolbar: its lower edge is at 600 - 50 = 550, whatever its own
    // height.
    EXPECT_DOUBLE_EQ(navigation->progressBarView()->frame().y(), 600.0 - 50.0 - barHeight);
}

}  // namespace
