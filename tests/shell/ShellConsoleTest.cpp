// Console sessions against the shell's demo screen: what a person at the
// terminal sees of the alert register, the toolbar, the scrolling label and
// the transfer strip.
#include <gtest/gtest.h>

#include <sstream>

#include "ShellDemoScreen.h"
#include "ShellTestSupport.h"
#include "TaskCenterFixture.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CTaskObject.h"

using namespace quilltest;
using namespace platform;

namespace {

// Builds on the task centre's fixture and prepares the view layer itself. A test calls showDemo()
// before session(), because the driver works on the window made there.
class ShellConsoleTest : public TaskCenterFixture {
protected:
    void SetUp() override {
        TaskCenterFixture::SetUp();
        prepareViewLayer(warnings);
        // No application is launched here, so the hook that ShellTest::launch would install is set
        // by hand; it leads the core's alerts to the shell's register.
        CoreHooks::change([](CoreHooks& hooks) { hooks.alertRegister = CAlertViewManager::coreAlertRegister(); });
        demo = std::make_shared<ShellDemoScreen>();
        navigation = std::make_shared<CNavigationController>(demo, 0);
    }
    void TearDown() override {
        // The controller and window are released while the view layer still stands, and the layer
        // is cleared before the base fixture ends.
        navigation.reset();
        window.reset();
        clearViewLayer();
        TaskCenterFixture::TearDown();
    }
    void showDemo() {
        window = std::make_shared<UIWindow>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Lets the demo finish appearing, so the first printed screen is complete.
        RunLoop::main().runUntilIdle();
    }
    // Runs the script and answers the screens the console printed, in order.
    std::vector<std::string> session(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        UIDriver driver(window);
        ConsoleFrontEnd console(driver, in, out);
        EXPECT_EQ(console.run(), 0);
        std::vector<std::string> screens;
        const std::string text = out.str();
        const std::string start = "--- screen ---\n";
        // Cuts the output at each marker: a piece runs up to the next marker, the last one to the
        // end, and text before the first is dropped.
        for (size_t at = text.find(start); at != std::string::npos;) {
            size_t next = text.find(start, at + start.size());
            screens.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
        return screens;
    }
    static bool shows(const std::string& screen, const std::string& line) {
        // The newline makes the match reach the end of the line, so "label: Upload" is not found
        // in a longer caption that starts the same way.
        return screen.find(line + "\n") != std::string::npos;
    }

    std::vector<std::string> warnings;
    std::shared_ptr<ShellDemoScreen> demo;
    std::shared_ptr<CNavigationController> navigation;
    std::shared_ptr<UIWindow> window;
};

TEST_F(ShellConsoleTest, TwoRegisteredAlertsComeOneAfterTheOther) {
    showDemo();
    auto screens = session(
        "tap Two alerts\n"
        "alert OK\n"
        "alert OK\n"
        "alert OK\n");
    // The opening screen, one after the tap and one after each of two answers; the third OK has no
    // alert left to answer and prints no screen.
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_TRUE(shows(screens[0], "button: Two alerts"));
    EXPECT_TRUE(shows(screens[1], "alert: First notice")) << screens[1];
    EXPECT_FALSE(shows(screens[1], "alert: Second notice"));
    EXPECT_TRUE(shows(screens[2], "alert: Second notice")) << screens[2];
    EXPECT_FALSE(shows(screens[2], "alert: First notice"));
    EXPECT_TRUE(shows(screens[2], "label: Last: First notice answered 0")) << screens[2];
    EXPECT_FALSE(shows(screens[3], "alert: Second notice"));
    EXPECT_TRUE(shows(screens[3], "label: Last: Second notice answered 0")) << screens[3];
    EXPECT_EQ(CAlertViewManager::sharedInstance()->pendingCount(), 0);
}

TEST_F(ShellConsoleTest, ToolbarScrollingLabelAndStripOnTheDemoScreen) {
    auto progress = std::make_shared<UIViewController>();
    progress->setTitle(std::string("Transfers"));
    // The hook holds `progress` by value and hands out this one controller, whose title identifies
    // it on the last screen.
    ShellLayerHooks::change(
        [&](ShellLayerHooks& layer) { layer.navigation.progressScreen = [progress] { return progress; }; });
    // The transfer is requested before the demo appears, so the strip already counts it on the
    // opening screen.
    requestMany(CTaskObject::kModeFTP | CTaskObject::kModeDownload, 1, "song");
    FakeConnector::settle();
    showDemo();

    auto screens = session(
        "tap Upload\n"
        "tap Select\n"
        "tap server-notes.txt\n"
        "tap 1 transfer running\n");
    ASSERT_EQ(screens.size(), 5u);
    EXPECT_TRUE(shows(screens[0], "label: Upload")) << screens[0];
    EXPECT_TRUE(shows(screens[0], "label: 1 transfer running")) << screens[0];
    EXPECT_TRUE(shows(screens[1], "label: Last: Upload (look 0)")) << screens[1];
    // Select has two looks and the tap moves it from look 0 to look 1, whose caption is
    // "Deselect"; Upload has one look and stays at 0.
    EXPECT_TRUE(shows(screens[2], "label: Last: Select (look 1)")) << screens[2];
    EXPECT_TRUE(shows(screens[2], "label: Deselect")) << screens[2];
    EXPECT_TRUE(shows(screens[3], "label: Last: label tapped")) << screens[3];
    EXPECT_TRUE(shows(screens[4], "title: Transfers")) << screens[4];
}

}  // namespace
