/*
 * Runs a file browser against real files on disk and lets a test act on it as a user would. A test
 * makes its files and folders first, then calls open(), which builds the window and returns after
 * the first scan; pull() scans again after later changes on disk. Lookups by name turn an entry
 * into its record or its row, and mark() goes on from the row to the cell and its select button.
 * Alerts are read and answered through the driver. Paths given to the helpers are relative to
 * docs, which SetUp fills in.
 */
#pragma once
// A local file browser on a fresh container's Documents folder, shown in a
// navigation controller under a plain first screen, with helpers that make
// files and wait for the browser's scans.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "local/LocalHooks.h"
#include "platform/ui/UITestSupport.h"
#include "core/CFileObject.h"
#include "local/CLocalFileViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UITextField.h"
#include "remote/CFileTableCell.h"
#include "shell/CNavigationController.h"

namespace quilltest {

// Records the files a tap would open in the viewer.
class RecordingLocalBrowser : public CLocalFileViewController {
public:
    std::vector<std::string> opened;

protected:
    // Does not call the base, so a tap leaves a name in opened and no viewer comes up. A file
    // without a name is noted as an empty string.
    void openFileInViewer(const std::shared_ptr<CFileObject>& file) override {
        opened.push_back(file->stringFileName().value_or(""));
    }
};

class LocalBrowserTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs);
    }
    void TearDown() override {
        // Clears a scan hook that a test may have set, before the screens go, so that it cannot
        // reach into the next test.
        LocalHooks::change([&](LocalHooks& hooks) { hooks.scanForTests = nullptr; });
        window.reset();
        nav.reset();
        UITest::TearDown();
    }

    // A file of that many bytes, with that modification time when given.
    void makeFile(const std::string& relative, size_t bytes = 1, time_t mtime = 0) {
        const std::string path = docs + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary that closes at the end of this statement. The time is set
        // after that, because a later write would move it again. An mtime of 0 means the time is
        // left as written.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        if (mtime) setTime(relative, mtime);
    }
    void makeFolder(const std::string& relative, time_t mtime = 0) {
        std::filesystem::create_directories(docs + "/" + relative);
        // Adding an entry to a folder changes the folder's own time, so a folder that needs a
        // fixed time has to be filled first and dated afterwards.
        if (mtime) setTime(relative, mtime);
    }
    void setTime(const std::string& relative, time_t mtime) {
        utimbuf times{mtime, mtime};
        ASSERT_EQ(utime((docs + "/" + relative).c_str(), &times), 0) << relative;
    }

    // The browser pushed over a plain first screen, after its first scan.
    template <class Browser = RecordingLocalBrowser>
    std::shared_ptr<Browser> open(uint64_t mode, const std::optional<std::string>& selected = std::nullopt) {
        auto browser = std::make_shared<Browser>();
        // Mode and selection are set before the push, so that they are in place when the browser
        // first appears.
        browser->setControllerMode(mode);
        if (selected) browser->setNeedSelectedFileFullPath(*selected);
        rootScreen = std::make_shared<platform::UIViewController>();
        nav = std::make_shared<CNavigationController>(rootScreen, 0);
        window = showInWindow(nav);
        nav->pushViewController(browser, false);
        finishAnimations();
        waitForScans(*browser);
        return browser;
    }

    static void waitForScans(const CLocalFileViewController& browser) {
        // The count is checked too, because a browser that has not begun its first scan is not
        // scanning either. On later scans the count is already above 0 and isScanning() alone
        // holds the wait.
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return browser.scansStarted() > 0 && !browser.isScanning(); }, 10));
    }
    static void pull(CLocalFileViewController& browser) {
        browser.refresh();
        waitForScans(browser);
    }

    static std::vector<std::string> names(const CLocalFileViewController::FileList& list) {
        std::vector<std::string> out;
        for (const auto& file : list) out.push_back(file->stringFileName().value_or(""));
        return out;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Searches fileArray(), whereas row() searches currentList(), whose positions mark() uses as
    // table rows. An unknown name gives null here and -1 there.
    static std::shared_ptr<CFileObject> record(const CLocalFileViewController& browser, const std::string& name) {
        for (const auto& file : browser.fileArray()) {
            if (file->stringFileName() == name) return file;
        }
        return nullptr;
    }
    static int64_t row(const CLocalFileViewController& browser, const std::string& name) {
        const auto& list = browser.currentList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->stringFileName() == name) return static_cast<int64_t>(i);
        }
        return -1;
    }

    // Marks the entries as their select buttons would.
    void mark(CLocalFileViewController& browser, const std::vector<std::string>& entries) {
        auto table = browser.tableView();
        for (const auto& name : entries) {
            const int64_t r = row(browser, name);
            // A failed ASSERT leaves mark() at that entry: the ones before it stay marked, and the
            // calling test goes on.
            ASSERT_GE(r, 0) << name;
            auto cell = std::dynamic_pointer_cast<CFileTableCell>(table->cellForRowAtIndexPath({0, r}));
            ASSERT_TRUE(cell) << name;
            browser.fileSelected(cell->selectButton());
        }
    }
    // The message of the alert on top, or empty.
    std::string alertMessage() {
        for (const auto& e : driver.describe().elements()) {
            if (e.kind == platform::ScreenElementKind::Message) return e.text;
        }
        return {};
    }
    // Puts the text into the alert's field (when given) and presses the button.
    void answer(const std::optional<std::string>& text, const std::string& button = "OK") {
        // The alert has to be fully up first, since the text goes to whichever field is the first
        // responder.
        finishAnimations();
        if (text) {
            auto field = std::dynamic_pointer_cast<platform::UITextField>(platform::UIView::currentFirstResponder());
            ASSERT_TRUE(field) << driver.screenText();
            field->setText(*text);
        }
        EXPECT_TRUE(driver.pressAlertButton(button)) << driver.lastError() << "\n" << driver.screenText();
        finishAnimations();
    }
    bool exists(const std::string& relative) const {
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still exists here.
        // Errors other than "not found" also count as existing, and none of them throws.
        return std::filesystem::symlink_status(docs + "/" + relative, ec).type() != std::filesystem::file_type::not_found;
    }

    platform::UIDriver driver;
    std::string docs;
    std::shared_ptr<platform::UIViewController> rootScreen;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

}  // namespace quilltest
