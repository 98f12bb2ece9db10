#pragma once
// The server browsers against real servers: a browser opened on a saved
// record in a window, as the server list opens it (presented in its own
// navigation controller on a phone, pushed onto the list's stack on a pad),
// driven through the console front end, with the main loop run between
// commands until the browser has its answer.
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "BrowserTestSupport.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/DialogView.h"
#include "shell/CAlertViewManager.h"
#include "transfer/CTaskCenter.h"

namespace quilltest {

class ServerBrowserTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
    }
    void TearDown() override {
        // Lets the last operation's worker report before the server stops.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
        BrowserTest::TearDown();
    }

    // Shows the browser as the server list would for the mode.
    template <class Browser>
    void show(const std::shared_ptr<Browser>& browser, uint64_t mode) {
        browser->setControllerMode(mode);
        root = std::make_shared<platform::UIViewController>();
        if (mode == CFileTableViewController::kModeServerPhone) {
            window = showInWindow(root);
            nav = std::make_shared<CNavigationController>(browser);
            root->presentViewController(nav, false);
        } else {
            root->setTitle("Servers");
            nav = std::make_shared<CNavigationController>(root);
            window = showInWindow(nav);
            nav->pushViewController(browser, false);
        }
        waitIdle();
    }

    // The browser on top of the navigation stack.
    std::shared_ptr<CFileTableViewController> top() const {
        return nav ? std::dynamic_pointer_cast<CFileTableViewController>(nav->topViewController()) : nullptr;
    }

    // Runs the main loop until the top browser shows no loading indicator or
    // an alert asks something, its delayed calls have run and animations are
    // done.
    bool waitIdle(double timeout = 30) { return waitForBrowserIdle(driver, [this] { return top(); }, timeout); }

    // Runs console commands, one per line, waiting for the server after each;
    // answers the console's output.
    std::string run(const std::string& script) {
        return runConsoleScript(driver, script, [this] { waitIdle(); });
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

    static std::shared_ptr<CFileObject> find(const CFileTableViewController& b, const std::string& name) {
        for (const auto& f : *b.fileArray()) {
            if (f->stringFileName() == name) return f;
        }
        return nullptr;
    }
    // The screen line of the row showing that name.
    std::string rowLine(const std::string& name) {
        std::istringstream lines(screen());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("row ", 0) == 0 && line.find(": " + name) != std::string::npos) return line;
        }
        return {};
    }
    // "row N" of the record of that name in the top browser.
    std::string rowOf(const std::string& name) {
        const auto& list = top()->visibleList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->stringFileName() == name) return "row " + std::to_string(i);
        }
        return "row 99";
    }

    // The server's side of a session: whether a path (relative to the
    // browser's first folder) exists, and a file's bytes.
    struct RemoteFiles {
        std::function<bool(const std::string&)> exists;
        std::function<std::string(const std::string&)> read;
    };
    // A whole session on a browser showing a folder that holds "docs" with
    // "a.txt" ("hello from a") and "old.txt" ("old"): enter docs, make a
    // folder (highlighted, then opened), rename, delete, download.
    void fileSession(const std::string& firstFolder, const RemoteFiles& files) {
        auto first = top();
        ASSERT_TRUE(first);
        EXPECT_NE(screen().find(": docs"), std::string::npos) << screen();

        std::string out = run(rowOf("docs"));
        auto docs = top();
        ASSERT_TRUE(docs && docs != first) << out << screen();
        EXPECT_TRUE(shows("title: docs")) << screen();
        EXPECT_NE(screen().find(": old.txt"), std::string::npos) << screen();
        (void)firstFolder;

        out = run("tap New Folder\ntype fresh\nalert OK");
        EXPECT_TRUE(files.exists("docs/fresh")) << out;
        EXPECT_TRUE(shows("title: fresh")) << out << screen();
        run("back");
        EXPECT_EQ(top(), docs);
        EXPECT_NE(rowLine("fresh").find("(highlighted)"), std::string::npos) << screen();

        out = run("tap (edit)\n" + rowOf("old.txt") + "\ntap Rename\nclear\ntype new.txt\nalert OK");
        EXPECT_EQ(files.read("docs/new.txt"), "old") << out;
        EXPECT_FALSE(files.exists("docs/old.txt"));
        EXPECT_NE(screen().find(": new.txt"), std::string::npos) << screen();

        out = run(rowOf("new.txt") + "\ntap Delete\nalert OK");
        EXPECT_FALSE(files.exists("docs/new.txt")) << out;

        out = run(rowOf("a.txt") + "\ntap Download\nalert OK");
        ASSERT_TRUE(waitForDownload("a.txt")) << out;
        auto bytes = platform::FileManager::readFile(documentsFile("a.txt"));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello from a");
        EXPECT_TRUE(docs->getSelectedFiles().empty());
    }

    std::shared_ptr<platform::UIViewController> root;
};

}  // namespace quilltest
