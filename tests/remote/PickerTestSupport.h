#pragma once
// The location picker in the launched application: put up as the root of a
// presented flow the way its openers do, driven through the console front
// end, with the main loop run after each command until the screen on top has
// its answer.
#include <memory>
#include <string>

#include "BrowserTestSupport.h"
#include "core/CMostRecentTouch.h"
#include "platform/driver/UIDriver.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"
#include "remote/CServerPickViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"

namespace quilltest {

// Over a shell fixture (ShellTest or one derived from it).
template <class Base>
class PickerFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
    }
    void TearDown() override {
        // Lets the last operation's worker report before a server stops.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        Base::TearDown();
    }

    static std::shared_ptr<CFrameworkViewController> appFramework() {
        auto app = CAppDelegate::sharedAppDelegate();
        return app ? app->cframework() : nullptr;
    }

    // Launches the application unless it runs, and puts up a picker of that
    // mode as the local file browser does: over the content on a phone, in
    // the centre pane (keeping no detail) on a pad.
    std::shared_ptr<CServerPickViewController> openPicker(uint64_t mode) {
        if (!CAppDelegate::sharedAppDelegate()) this->launch();
        picker = CServerPickViewController::initViewController();
        picker->setControllerMode(mode);
        flow = CNavigationController::initWithRootViewControllerNavigationStyle(picker, 0);
        auto f = appFramework();
        if (!f) return nullptr;
        if (CAppDelegate::isRunningOnIPhoneDevice()) f->rootViewPresentViewController(flow);
        else f->rootViewPresentViewControllerReserveDetailView(flow, false);
        this->finishAnimations();
        return picker;
    }

    // Whether the picker's flow is still up.
    bool flowIsUp() const {
        auto f = appFramework();
        if (!f || !flow) return false;
        if (CAppDelegate::isRunningOnIPhoneDevice()) return f->presentedViewController() == flow;
        return f->rootViewController() == flow;
    }

    std::shared_ptr<CFileTableViewController> topBrowser() const {
        return flow ? std::dynamic_pointer_cast<CFileTableViewController>(flow->topViewController()) : nullptr;
    }

    // Runs the main loop until the browser on top shows no loading indicator
    // or a dialog asks something, its delayed calls have run and animations
    // are done.
    bool waitIdle(double timeout = 30) {
        return waitForBrowserIdle(driver, [this] { return topBrowser(); }, timeout);
    }

    // Runs console commands, one per line, waiting after each; answers the
    // console's output.
    std::string run(const std::string& script) {
        return runConsoleScript(driver, script, [this] { waitIdle(); });
    }

    std::string screen() { return driver.screenText(); }
    bool shows(const std::string& line) { return screen().find(line + "\n") != std::string::npos; }

    std::shared_ptr<CServerPickViewController> picker;
    std::shared_ptr<CNavigationController> flow;
    platform::UIDriver driver;
};

using PickerTest = PickerFixture<ShellTest>;

}  // namespace quilltest
