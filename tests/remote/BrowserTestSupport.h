/*
 * Lets tests work the shared file browser screens with no server behind them. A test opens a
 * browser through the fixture, acts on it by marks, dialog answers or the driver, and then
 * compares the recorded calls, the names or the screen text. Scripted names become records as the
 * browser asks for its listing, and they are handed over within that call, so no request has to be
 * awaited. Browsers with a real service behind them can use the wait and the console helpers
 * instead.
 */
#pragma once
// A browser whose service is a script: its listing is a list of names the
// test sets ("name/" is a folder), its file operations are recorded, and it
// shows in a navigation controller in a key window.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CFileObject.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/DialogView.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITestSupport.h"
#include "remote/CFileTableCell.h"
#include "remote/CFileTableViewController.h"
#include "shell/CNavigationController.h"

namespace quilltest {

// Runs the main loop until the browser `top` answers shows no loading
// indicator or a dialog asks something, then lets its delayed calls and
// animations finish.
inline bool waitForBrowserIdle(platform::UIDriver& driver,
                               const std::function<std::shared_ptr<CFileTableViewController>()>& top,
                               double timeout = 30) {
    auto& loop = platform::RunLoop::main();
    // No browser counts as idle, so leaving it ends the wait. A dialog counts too, since a listing
    // that waits for an answer may keep its indicator until the timeout.
    bool done = loop.runUntil([&] {
        auto t = top();
        return !t || !t->isLoadingViewShown() || platform::DialogView::topDialog();
    }, timeout);
    // This runs after a timeout as well; the answer was taken before it and is not changed by it.
    loop.advanceBy(0.5);
    driver.settle();
    return done;
}

// Runs console commands, one per line, calling `after` after each; answers
// the console's output.
inline std::string runConsoleScript(platform::UIDriver& driver, const std::string& script,
                                    const std::function<void()>& after) {
    // Stays empty: the commands go straight to execute().
    std::istringstream in;
    std::ostringstream out;
    platform::ConsoleFrontEnd console(driver, in, out);
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        out << "> " << line << "\n";
        console.execute(line);
        after();
    }
    return out.str();
}

// A trailing slash makes a folder: "Docs/" gives the name "Docs" and size 0, while "a.txt" keeps
// its name and gets 1024 bytes. The path is the containing folder's. The empty check comes first
// because back() on an empty string is undefined.
inline std::shared_ptr<CFileObject> remoteRecord(const std::string& entry, const std::string& folder = "/") {
    auto file = std::make_shared<CFileObject>();
    const bool isFolder = !entry.empty() && entry.back() == '/';
    file->setStringFileName(isFolder ? entry.substr(0, entry.size() - 1) : entry);
    file->setStringFilePath(folder);
    file->setFileFlag(isFolder ? CFileObject::kFlagFolder : 0x20000000);
    file->setFileSize(isFolder ? 0 : 1024);
    return file;
}

// The overrides that would change files only add a line to `calls`. They leave `listing` alone, so
// a deleted name is listed again unless the test removes it there.
class ScriptedBrowser : public CFileTableViewController {
public:
    std::vector<std::string> listing;
    std::vector<std::string> calls;
    int lists = 0;

    void getFileList() override {
        CFileTableViewController::getFileList();
        ++lists;
        FileList files;
        for (const auto& entry : listing) files.push_back(remoteRecord(entry));
        // The entries go in before the loading ends, so whoever waits for the indicator finds
        // them.
        setListedFiles(files);
        stopFileListLoading();
    }
    void setupCellAtIndexPathWithMode(CFileTableCell& cell, const platform::NSIndexPath& ip, bool) override {
        // Rows count in the visible list, which a search shortens, not in fileArray().
        cell.fileNameLabel()->setText(visibleList()[ip.row()]->stringFileName().value_or(""));
    }
    void listEnterFolderObjectAtIndexPath(const platform::NSIndexPath& ip) override {
        CFileTableViewController::listEnterFolderObjectAtIndexPath(ip);
        // The name is read after the base has acted, so the row must still be there then.
        calls.push_back("enter " + visibleList()[ip.row()]->stringFileName().value_or(""));
    }
    void dumpObjectsToDwonload() override { calls.push_back("download"); }
    void userRenameFileToNewFileName(const std::shared_ptr<CFileObject>& file, const std::string& name) override {
        // The brackets make an empty or space-padded name visible, as in "rename a.txt -> []".
        calls.push_back("rename " + file->stringFileName().value_or("") + " -> [" + name + "]");
    }
    void userNewFolderWithFileNewName(const std::string& name) override { calls.push_back("mkdir [" + name + "]"); }
    void userDeleteFiles(const FileList& files) override {
        std::string names;
        for (const auto& f : files) names += " " + f->stringFileName().value_or("");
        calls.push_back("delete" + names);
    }

    // Looks through the whole array, so it also finds entries a search hides; null when there is
    // none.
    std::shared_ptr<CFileObject> record(const std::string& name) const {
        for (const auto& f : *fileArray()) {
            if (f->stringFileName() == name) return f;
        }
        return nullptr;
    }
    std::vector<std::string> visibleNames() const {
        std::vector<std::string> out;
        for (const auto& f : visibleList()) out.push_back(f->stringFileName().value_or(""));
        return out;
    }
};

class BrowserTest : public UITest {
protected:
    // A browser of that mode as the first screen of a navigation controller.
    std::shared_ptr<ScriptedBrowser> open(uint64_t mode, std::vector<std::string> listing) {
        // Mode and entries are set before the window shows the browser, because nothing here asks
        // for a listing: it has to come from the showing.
        auto browser = std::make_shared<ScriptedBrowser>();
        browser->initViewController();
        browser->setControllerMode(mode);
        browser->listing = std::move(listing);
        nav = std::make_shared<CNavigationController>(browser);
        window = showInWindow(nav);
        finishAnimations();
        return browser;
    }
    bool hasBarButton(const std::string& text) {
        // The line end keeps "Edit" from matching a button named "Edit All".
        return driver.screenText().find("bar button: " + text + "\n") != std::string::npos;
    }
    // Marks records the way a finger on their select buttons would.
    void mark(ScriptedBrowser& browser, const std::vector<std::string>& names) {
        auto table = browser.tableView();
        const auto& list = browser.visibleList();
        for (const auto& name : names) {
            for (size_t i = 0; i < list.size(); ++i) {
                // Rows sharing a name are all marked, and a name without a row is passed over
                // silently.
                if (list[i]->stringFileName() != name) continue;
                auto cell = std::dynamic_pointer_cast<CFileTableCell>(table->cellForRowAtIndexPath({0, int64_t(i)}));
                ASSERT_TRUE(cell) << name;
                browser.fileSelected(cell->selectButton());
            }
        }
    }
    // Presses OK on the open dialog after putting the text into its field.
    std::string answerDialog(const std::optional<std::string>& text, const std::string& button = "OK") {
        // Read before the press, which may take the dialog away.
        auto d = driver.describe();
        std::string message;
        for (const auto& e : d.elements()) {
            if (e.kind == platform::ScreenElementKind::Message) message = e.text;
        }
        // No text leaves the field as it is, while an empty text clears it. It goes to the field
        // that has the focus.
        if (text) {
            auto field = std::dynamic_pointer_cast<platform::UITextField>(platform::UIView::currentFirstResponder());
            if (field) field->setText(*text);
        }
        EXPECT_TRUE(driver.pressAlertButton(button)) << driver.lastError() << "\n" << driver.screenText();
        finishAnimations();
        return message;
    }

    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
    platform::UIDriver driver;
};

}  // namespace quilltest
