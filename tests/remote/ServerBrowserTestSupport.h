#pragma once
// The server browsers against real servers: a browser opened on a saved
// record in a window, as the server list opens it (presented in its own
// navigation controller on a phone, pushed onto the list's stack on a pad),
// driven through the console front end, with the main loop run between
// commands until the browser has its answer.
#include <memory>
#include <sstream>
#include <string>

#include "BrowserTestSupport.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "shell/CAlertViewManager.h"
#include "transfer/CTaskCenter.h"

namespace quilltest {

class ServerBrowserTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        CAlertViewManager::resetSharedInstanceForTests();
        CTaskCenter::resetSharedTaskCenterForTests();
    }
    void TearDown() override {
        // Lets the last operation's worker report before the server stops.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
        CAlertViewManager::resetSharedInstanceForTests();
        CTaskCenter::resetSharedTaskCenterForTests();
        BrowserTest::TearDown();
    }

    // Shows the browser as the server list would for the mode.
    template <class Browser>
    void show(const std::shared_ptr<Browser>& browser, uint64_t mode) {
        browser->setControllerMode(mode);
        root = std::make_shared<platform::UIViewController>();
        if (mode == CFileTableViewController::kModeServerPhone) {
            window = showInWindow(root);
            nav = std::make_shared<platform::UINavigationController>(browser);
            root->presentViewController(nav, false);
        } else {
            root->setTitle("Servers");
            nav = std::make_shared<platform::UINavigationController>(root);
            window = showInWindow(nav);
            nav->pushViewController(browser, false);
        }
        waitIdle();
    }

    // The browser on top of the navigation stack.
    std::shared_ptr<CFileTableViewController> top() const {
        return nav ? std::dynamic_pointer_cast<CFileTableViewController>(nav->topViewController()) : nullptr;
    }

    // Runs the main loop until the top browser shows no loading indicator,
    // its delayed calls have run and animations are done.
    bool waitIdle(double timeout = 30) {
        auto& loop = platform::RunLoop::main();
        bool done = loop.runUntil([&] {
            auto t = top();
            return !t || !t->isLoadingViewShown();
        }, timeout);
        loop.advanceBy(0.5);
        driver.settle();
        return done;
    }

    // Runs console commands, one per line, waiting for the server after each;
    // answers the console's output.
    std::string run(const std::string& script) {
        std::istringstream in;
        std::ostringstream out;
        platform::ConsoleFrontEnd console(driver, in, out);
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);) {
            out << "> " << line << "\n";
            console.execute(line);
            waitIdle();
        }
        return out.str();
    }

    std::string screen() { return driver.screenText(); }
    bool shows(const std::string& line) { return screen().find(line + "\n") != std::string::npos; }

    static std::string documentsFile(const std::string& name) {
        return platform::TextUtils::pathByAppendingComponent(platform::Container::documentsPath(), name);
    }
    // Runs the main loop until the download queue is empty and the file is
    // in Documents.
    static bool waitForDownload(const std::string& name, double timeout = 60) {
        return platform::RunLoop::main().runUntil([&] {
            return CTaskCenter::sharedTaskCenter()->downloadArray().empty() &&
                   platform::FileManager::fileExistsAtPath(documentsFile(name));
        }, timeout);
    }

    std::shared_ptr<platform::UIViewController> root;
};

}  // namespace quilltest
