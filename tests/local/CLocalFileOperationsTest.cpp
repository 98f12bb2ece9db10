// The local browser's operations: toolbar states, new folder and rename
// names, deletion into the trash, moves with numbered names, the key-folder
// move and the move-to chooser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>

#include "Common/ImportExportKey/KeyTestSupport.h"
#include "LocalBrowserTestSupport.h"
#include "local/CLocalMoveToViewControlerViewController.h"
#include "local/LocalHooks.h"
#include "shell/CFileMarks.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/services/FileManager.h"
#include "shell/CAlertViewManager.h"
#include "shell/CRootViewController.h"
#include "shell/CToolBarControl.h"

using namespace quilltest;
using namespace platform;

namespace {

using Browser = RecordingLocalBrowser;
using C = CLocalFileViewController;

// Fixture for the operation tests. Each test drives a recording browser over files in the docs
// folder, then checks both the screen and the disk. The alert manager is ended before and after
// each test, so an alert left waiting by one test cannot be read by the next.
class LocalOperationsTest : public LocalBrowserTest {
protected:
    void SetUp() override {
        LocalBrowserTest::SetUp();
        owner().end<CAlertViewManager>();
        // Set before a browser opens, because several tests expect a fixed row order: files made
        // as b, a, c must come back as a, c when a and c are marked.
        UserDefaults::standard().setInteger("sortMethod", 2);
    }
    void TearDown() override {
        owner().end<CAlertViewManager>();
        LocalBrowserTest::TearDown();
    }
    // The edit button toggles, and the upload picker opens with editing already on, so the button
    // is pressed only when the table is not editing. Pressing it regardless would leave edit mode.
    std::shared_ptr<Browser> openEditing(uint64_t mode = C::kModeLocalFiles) {
        auto browser = open(mode);
        if (!browser->tableView()->isEditing()) browser->editBtnClicked();
        finishAnimations();
        return browser;
    }
    // Takes a snapshot of the toolbar, tag to enabled state, so it must be read again after each
    // change of the selection. Callers use at(), which throws when an item is absent; where only
    // presence matters they use count().
    static std::map<uint64_t, bool> enabledItems(const CLocalFileViewController& browser) {
        std::map<uint64_t, bool> out;
        for (const auto& item : browser.toolBar()->toolBarItems()) out[item->itemTag()] = item->isEnable();
        return out;
    }
    // Permission bits without the file type. A path that cannot be read gives 0, which matches
    // neither 0700 nor 0600, so a missing file fails the mode checks too.
    static uint32_t modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    std::string trash() const { return docs + "/.Trash"; }
    // What the browser presented (from itself or its navigation controller).
    std::shared_ptr<UIViewController> presentedBy(const CLocalFileViewController& browser) const {
        if (auto shown = browser.presentedViewController()) return shown;
        return nav->presentedViewController();
    }
};

// Walks one browser through several selections. Rename needs exactly one marked entry; upload,
// move, share and delete need at least one, and a folder counts the same as a file.
TEST_F(LocalOperationsTest, ToolbarItemsFollowTheSelection) {
    makeFile("a.txt");
    makeFile("b.txt");
    makeFolder("F");
    auto browser = openEditing();
    struct Case {
        const char* what;
        std::vector<std::string> marks;
        bool any, one;
    };
    // The last row is the one that separates the two conditions: with a.txt and F marked, any is
    // true and one is false, so only rename goes off.
    const Case cases[] = {
        {"none", {}, false, false},
        {"one file", {"a.txt"}, true, true},
        {"one folder", {"F"}, true, true},
        {"two", {"a.txt", "F"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The browser is shared by the cases, so old marks must go first. Otherwise a.txt would
        // still be marked in the folder case and rename would be off.
        for (const auto& file : browser->fileArray()) file->removeFileFlag(CFileObject::kFlagSelected);
        mark(*browser, c.marks);
        auto items = enabledItems(*browser);
        EXPECT_EQ(items.at(C::kTagUpload), c.any);
        EXPECT_EQ(items.at(C::kTagMove), c.any);
        EXPECT_EQ(items.at(C::kTagShare), c.any);
        EXPECT_EQ(items.at(C::kTagDelete), c.any);
        EXPECT_EQ(items.at(C::kTagRename), c.one);
        // A single mark is enough to turn the title to Unselect; it does not wait for the whole
        // list to be marked.
        EXPECT_EQ(browser->selectAllBarBtnItem()->title(),
                  C::localized(c.any ? "Toolbar_Button_UnselectAll_Key" : "Toolbar_Button_SelectAll_Key"));
    }
    // Select all takes the folder too; a second press clears everything.
    for (const auto& file : browser->fileArray()) file->removeFileFlag(CFileObject::kFlagSelected);
    // Starts from a partial selection, one row of three. As something is marked, the first press
    // clears; the next press starts from nothing and marks a.txt, b.txt and F.
    mark(*browser, {"a.txt"});
    browser->selectAllBtnClicked();
    EXPECT_TRUE(browser->getSelectedFiles().empty());
    browser->selectAllBtnClicked();
    EXPECT_EQ(browser->getSelectedFiles().size(), 3u);
    // Leaving edit mode drops the selection and brings the normal toolbar.
    browser->editBtnClicked();
    EXPECT_TRUE(browser->getSelectedFiles().empty());
    EXPECT_EQ(enabledItems(*browser).count(C::kTagNewFolder), 1u);
}

TEST_F(LocalOperationsTest, ThePickerToolbarShowsSelectAllUntilSomethingIsMarked) {
    makeFile("a.txt");
    auto browser = open(C::kModeUploadFrom);
    ASSERT_TRUE(browser->tableView()->isEditing());
    // The item is fetched once and its label read again after marking, so the test also requires
    // that the toolbar item on hand is updated and not swapped for a new one.
    auto selectAll = browser->toolBar()->toolBarItemWithTag(C::kTagSelectAll);
    ASSERT_TRUE(selectAll);
    EXPECT_EQ(selectAll->itemLabel()->text(), C::localized("Toolbar_Button_SelectAll_Key"));
    EXPECT_FALSE(enabledItems(*browser).at(C::kTagUpload));
    mark(*browser, {"a.txt"});
    EXPECT_EQ(selectAll->itemLabel()->text(), C::localized("Toolbar_Button_UnselectAll_Key"));
    EXPECT_TRUE(enabledItems(*browser).at(C::kTagUpload));
}

// Runs each typed name through the real prompt. The cases share one folder on disk, so a case that
// succeeds undoes its change at the end; later rows rely on finding x.txt and taken.txt and no
// folder named a.
TEST_F(LocalOperationsTest, NamesOfNewFoldersAndRenames) {
    makeFile("taken.txt");
    makeFile("x.txt");
    struct Case {
        const char* what;
        bool rename;             // else a new folder
        std::string typed;
        std::string expectedMessageKey;  // empty: done
        std::string made;                // the entry that exists afterwards
    };
    // New folder names are trimmed, so "  a\t" makes "a" and two blanks count as empty. Renames
    // are taken as typed, so " y.txt " keeps both blanks. In the refused rename rows the entry
    // expected afterwards is x.txt, the untouched source.
    const Case cases[] = {
        {"trimmed", false, "  a\t", "", "a"},
        {"empty", false, "", "Alert_Message_CorrectName_Key", ""},
        {"blanks only", false, "  ", "Alert_Message_CorrectName_Key", ""},
        {"a slash", false, "a/b", "Alert_Message_CorrectName_Key", ""},
        {"dot dot", false, "..", "Alert_Message_CorrectName_Key", ""},
        {"a control character", false, "a\nb", "Alert_Message_CorrectName_Key", ""},
        {"taken by a file", false, "taken.txt", "Alert_Message_RenameAlreadyExists_Key", ""},
        {"rename keeps blanks", true, " y.txt ", "", " y.txt "},
        {"rename to a slash", true, "a/b", "Alert_Message_CorrectName_Key", "x.txt"},
        {"rename to a taken name", true, "taken.txt", "Alert_Message_RenameAlreadyExists_Key", "x.txt"},
        {"rename to dot dot", true, "..", "Alert_Message_CorrectName_Key", "x.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own browser, since a successful new folder pushes another screen and
        // the list has to match the restored disk.
        auto browser = openEditing();
        if (c.rename) {
            mark(*browser, {"x.txt"});
            browser->renameFile();
            EXPECT_EQ(alertMessage(), C::localized("Alert_Message_ReNameFile_Key"));
        } else {
            browser->newFolder();
            EXPECT_EQ(alertMessage(), C::localized("Alert_Message_NewFolder_Key"));
        }
        answer(c.typed);
        // The operation may start a new scan of the folder; the list is compared with the disk
        // only after it has ended.
        waitForScans(*browser);
        if (c.expectedMessageKey.empty()) {
            EXPECT_EQ(alertMessage(), "") << driver.screenText();
        } else {
            EXPECT_EQ(alertMessage(), C::localized(c.expectedMessageKey));
            // A taken name leads to a prompt that asks again with the field filled in. A rename
            // offers the current name, x.txt, while a new folder offers the refused name,
            // taken.txt.
            if (c.expectedMessageKey == "Alert_Message_RenameAlreadyExists_Key") {
                auto field = std::dynamic_pointer_cast<UITextField>(UIView::currentFirstResponder());
                ASSERT_TRUE(field);
                EXPECT_EQ(field->text(), c.rename ? "x.txt" : "taken.txt");
            }
            // Some refusals offer Cancel and others only OK. Whichever there is must be pressed,
            // or the alert would still be on screen when the next case reads its message.
            const bool cancellable = driver.screenText().find("alert button: Cancel") != std::string::npos;
            EXPECT_TRUE(driver.pressAlertButton(cancellable ? "Cancel" : "OK")) << driver.screenText();
            finishAnimations();
        }
        if (!c.made.empty()) {
            EXPECT_TRUE(exists(c.made)) << c.made;
        }
        if (!c.rename && c.expectedMessageKey.empty()) {
            // The new folder is opened.
            auto top = std::dynamic_pointer_cast<CLocalFileViewController>(nav->topViewController());
            ASSERT_TRUE(top);
            EXPECT_EQ(top->folderPath(), docs + "/" + c.made);
            // Clears the way for the following cases. This call throws on a folder with contents,
            // so the new folder must also be empty.
            std::filesystem::remove(docs + "/" + c.made);
        }
        if (c.rename && c.expectedMessageKey.empty()) {
            EXPECT_FALSE(exists("x.txt"));
            // The record is looked up first and its flag read only if it was found, so a missing
            // row fails the expectation and does not crash the test.
            EXPECT_TRUE(record(*browser, c.made) &&
                        record(*browser, c.made)->checkFileFlag(CFileObject::kFlagHighlighted));
            // Gives the file its old name back, as the rename cases that follow mark x.txt again.
            std::filesystem::rename(docs + "/" + c.made, docs + "/x.txt");
        }
        EXPECT_TRUE(exists("taken.txt"));
    }
}

// Calls the rename step directly, without the prompt. An unchanged scan count shows that the
// folder was not read again, and an empty alert that the file's own name is not reported as taken.
TEST_F(LocalOperationsTest, RenamingToTheSameNameDoesNothing) {
    makeFile("x.txt");
    auto browser = openEditing();
    mark(*browser, {"x.txt"});
    const uint64_t scans = browser->scansStarted();
    browser->renameFileName("x.txt", record(*browser, "x.txt"));
    EXPECT_EQ(alertMessage(), "");
    EXPECT_EQ(browser->scansStarted(), scans);
}

// Covers the gap between checking that a name is free and renaming to it. The rename itself has to
// refuse an existing target, as the earlier check cannot know about a file made later.
TEST_F(LocalOperationsTest, ANameMadeBetweenTheCheckAndTheRenameIsNotReplaced) {
    makeFile("x.txt", 3);
    auto browser = openEditing();
    mark(*browser, {"x.txt"});
    LocalHooks::change([&](LocalHooks& hooks) {
        // The hook receives the target path and creates that file, so y.txt appears after the
        // check has found it free.
        hooks.renameForTests = [](const std::string& target) { std::ofstream(target) << "someone else's"; };
    });
    browser->renameFileName("y.txt", record(*browser, "x.txt"));
    std::ifstream in(docs + "/y.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "someone else's");
    EXPECT_TRUE(exists("x.txt"));
    // The record must still describe the file where it is; updating it before the rename has
    // succeeded would leave the row pointing at an entry that was never made.
    EXPECT_EQ(record(*browser, "x.txt")->stringFilePath(), docs);
}

// Has two parts: equal names from different folders meeting in the trash, then a batch in which
// one entry fails.
TEST_F(LocalOperationsTest, DeletedEntriesGoToTheTrashAndFailuresMakeOneAlert) {
    makeFile("a.txt", 1);
    makeFile("Sub/a.txt", 2);
    makeFile("b.txt");
    makeFile("c.txt");
    makeFile("d.txt");
    // Two entries of the same name: both are kept in the trash.
    auto sub = std::make_shared<Browser>();
    sub->setFolderPath(docs + "/Sub");
    auto browser = openEditing();
    mark(*browser, {"a.txt"});
    // This call works on the marked entries and waits for the alert to be answered. The
    // deleteFiles calls further down are given a list and delete without asking.
    browser->deleteFile();
    answer(std::nullopt);
    waitForScans(*browser);
    EXPECT_FALSE(exists("a.txt"));
    nav->pushViewController(sub, false);
    finishAnimations();
    waitForScans(*sub);
    sub->deleteFiles({record(*sub, "a.txt")});
    EXPECT_TRUE(std::filesystem::exists(trash() + "/a.txt"));
    // The trash numbers a second entry with a blank, "a 2.txt", unlike moves, which write
    // "a(1).txt".
    EXPECT_TRUE(std::filesystem::exists(trash() + "/a 2.txt"));
    nav->popViewControllerAnimated(false);
    finishAnimations();

    // An entry that went away behind the screen's back: the others are
    // deleted and one alert says so.
    mark(*browser, {"b.txt", "c.txt", "d.txt"});
    // The missing entry is the middle one of the three marked, so d.txt shows that the batch goes
    // on after a failure.
    std::filesystem::remove(docs + "/c.txt");
    browser->deleteFiles(browser->getSelectedFiles());
    EXPECT_EQ(alertMessage(), C::localized("Alert_Delete_File_Error_Key"));
    answer(std::nullopt);
    // One answer must leave the screen empty. If each failure queued its own alert, the next one
    // would show here.
    EXPECT_EQ(alertMessage(), "");
    waitForScans(*browser);
    EXPECT_FALSE(exists("b.txt"));
    EXPECT_FALSE(exists("d.txt"));
    // After the new scan c.txt is gone from the list as well, and the trash folder, which lies in
    // this same folder, is not listed.
    EXPECT_EQ(names(browser->fileArray()), std::vector<std::string>{"Sub"});
    EXPECT_TRUE(browser->tableView()->isEditing());
}

TEST_F(LocalOperationsTest, ASwipeAsksAndDeletesOneRowOutsideEditMode) {
    makeFile("a.txt");
    auto browser = open(C::kModeLocalFiles);
    // With one file in the folder, row 0 is a.txt. The swipe only uncovers the delete button, and
    // pressing that button only brings up the question; the file goes after Yes.
    ASSERT_TRUE(browser->tableView()->swipeRowAtIndexPath({0, 0}));
    ASSERT_TRUE(browser->tableView()->pressDeleteConfirmation());
    finishAnimations();
    EXPECT_EQ(alertMessage(), C::localized("Alert_Message_DeleteFile_Key"));
    answer(std::nullopt, "Yes");
    waitForScans(*browser);
    EXPECT_FALSE(exists("a.txt"));
    // The empty folder's placeholder row cannot be swiped.
    EXPECT_FALSE(browser->tableView()->swipeRowAtIndexPath({0, 0}));
}

TEST_F(LocalOperationsTest, MovedEntriesTakeTheFirstFreeNumberedName) {
    struct Case {
        std::string name;
        std::vector<std::string> present;
        std::string stored;
    };
    // The number goes before the last extension, so archive.tar.gz becomes archive.tar(1).gz, and
    // a leading dot does not start an extension. A numbered name gets its extension in lower case,
    // as Report.PDF shows. When (1) is taken as well, (2) is tried.
    const Case cases[] = {
        {"Report.PDF", {"Report.PDF"}, "Report(1).pdf"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar(1).gz"},
        {"notes", {"notes"}, "notes(1)"},
        {".profile", {".profile"}, ".profile(1)"},
        {"a.txt", {"a.txt", "a(1).txt"}, "a(2).txt"},
        {"free.txt", {}, "free.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(docs);
        makeFile(c.name, 5);
        makeFolder("T");
        // Files already in the target hold 1 byte and the moved one 5, so the size check below
        // proves that the stored name belongs to the moved file.
        for (const auto& p : c.present) makeFile("T/" + p, 1);
        auto browser = openEditing();
        mark(*browser, {c.name});
        browser->moveToTargetPath(docs + "/T");
        waitForScans(*browser);
        EXPECT_FALSE(exists(c.name));
        EXPECT_EQ(std::filesystem::file_size(docs + "/T/" + c.stored), 5u);
        EXPECT_EQ(alertMessage(), "");
    }
}

TEST_F(LocalOperationsTest, AFolderMovedIntoItselfFailsAndLosesNothing) {
    makeFile("F/inner.txt", 4);
    makeFile("b.txt");
    auto browser = openEditing();
    // F cannot go into itself, but b.txt can. The batch reports the failure and still moves b.txt,
    // whereas a move to the key folder stops at its first failure.
    mark(*browser, {"F", "b.txt"});
    browser->moveToTargetPath(docs + "/F");
    EXPECT_EQ(alertMessage(), C::localized("Alert_Message_Move_To_Failed_File_Key"));
    answer(std::nullopt);
    waitForScans(*browser);
    EXPECT_EQ(std::filesystem::file_size(docs + "/F/inner.txt"), 4u);
    EXPECT_TRUE(exists("F/b.txt"));
    // Moving into the listed folder does nothing and keeps the selection.
    mark(*browser, {"F"});
    // Counted after the earlier scans have ended, so any difference would come from the move into
    // the listed folder.
    const uint64_t scans = browser->scansStarted();
    browser->moveToTargetPath(docs);
    EXPECT_EQ(browser->scansStarted(), scans);
    EXPECT_EQ(browser->getSelectedFiles().size(), 1u);
}

TEST_F(LocalOperationsTest, TheKeyMoveChecksEverythingFirstThenStopsAtTheFirstFailure) {
    const std::string pem = keytest::readFile(keytest::fixture("rsa-pem.key"));
    // Fills a valid key up to an exact size with line breaks. The size must not be below that of
    // the key itself, as the unsigned subtraction would wrap to a huge count.
    auto padded = [&](size_t size) { return pem + std::string(size - pem.size(), '\n'); };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, contents ("/": a folder)
        bool moved;
    };
    // 5120 bytes is the largest size accepted. In the 5121 row the valid a.ppk comes first and
    // must stay too, which holds only if each entry is checked before the first one is moved.
    // Encrypted keys are moved without a passphrase being asked for.
    const Case cases[] = {
        {"5120 bytes", {{"k5120.pem", padded(5120)}}, true},
        {"5121 bytes refuses all", {{"a.ppk", keytest::readFile(keytest::fixture("ed25519-putty-v2.ppk"))},
                                    {"k5121.pem", padded(5121)}}, false},
        {"a folder", {{"keys", "/"}}, false},
        {"encrypted PEM and PuTTY", {{"enc.pem", keytest::readFile(keytest::fixture("rsa-pem-encrypted.key"))},
                                     {"enc.ppk", keytest::readFile(keytest::fixture("ed25519-putty-v2-encrypted.ppk"))}},
         true},
        {"a text file", {{"notes.txt", "hello"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(docs);
        std::filesystem::create_directories(docs);
        std::vector<std::string> marks;
        for (const auto& [name, contents] : c.files) {
            if (contents == "/") makeFolder(name);
            else keytest::writeFile(docs + "/" + name, contents);
            marks.push_back(name);
        }
        // Ends the manager for each case, so that an alert seen below comes from this case.
        owner().end<CAlertViewManager>();
        auto browser = openEditing();
        mark(*browser, marks);
        browser->moveToTargetPath(C::keyFolderPath());
        waitForScans(*browser);
        // Expected for refused moves too: the folder is there with owner-only access whether or
        // not a key went into it.
        EXPECT_EQ(modeOf(C::keyFolderPath()), 0700u);
        for (const auto& name : marks) {
            // Together with the next line this requires each entry to be in exactly one of the two
            // places, neither lost nor copied.
            EXPECT_EQ(exists(".KeyFiles/" + name), c.moved) << name;
            EXPECT_EQ(exists(name), !c.moved) << name;
            if (c.moved) {
                EXPECT_EQ(modeOf(C::keyFolderPath() + "/" + name), 0600u) << name;
            }
        }
        auto alert = std::dynamic_pointer_cast<UIAlertView>(DialogView::topDialog());
        if (c.moved) {
            EXPECT_FALSE(alert);
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), C::localized("Alert_Message_Move_To_Select_Key_File_Key"));
            // Closes the alert so the next case starts with no dialog on screen.
            alert->pressButtonAtIndex(0);
        }
    }
}

TEST_F(LocalOperationsTest, AFailedKeyMoveStopsWithOneAlert) {
    const std::string pem = keytest::readFile(keytest::fixture("rsa-pem.key"));
    keytest::writeFile(docs + "/a.pem", pem);
    keytest::writeFile(docs + "/b.pem", pem);
    // The key folder is a file: every move into it fails.
    makeFile(".KeyFiles");
    auto browser = openEditing();
    mark(*browser, {"a.pem", "b.pem"});
    // Both files are valid keys and pass the checks, so the failure comes from the move itself. If
    // b.pem were tried as well, a second alert would raise the count below to 2.
    browser->moveToTargetPath(C::keyFolderPath());
    // One alert, the one on screen: the second entry was not tried.
    EXPECT_EQ(CAlertViewManager::sharedInstance()->pendingCount(), 1);
    EXPECT_EQ(DialogView::shownDialogs().size(), 1u);
    EXPECT_TRUE(exists("a.pem"));
    EXPECT_TRUE(exists("b.pem"));
}

// Stands in for the browser as the chooser's delegate and logs the calls in order. The constructor
// argument decides whether it claims to support the move operation.
class MoveToDelegateRecorder : public CLocalMoveToDelegate {
public:
    explicit MoveToDelegateRecorder(bool answers) : answers_(answers) {}
    std::shared_ptr<Answer> moveToTargetPath(const std::string& path) override {
        calls.push_back("move " + path);
        // The answer is returned as created; nothing here completes it, as the test only looks at
        // whether one came back.
        return std::make_shared<Answer>();
    }
    bool hasMoveToTargetPath() const override { return answers_; }
    // The closing function is tested before it is called, because calling an empty std::function
    // throws. Without one, a plain cancel is logged.
    void cancelMoveTo() override { calls.push_back(closing && !closing() ? "cancel while shown" : "cancel"); }
    std::vector<std::string> calls;
    // Whether the flow is on its way out when cancelMoveTo arrives.
    std::function<bool()> closing;

private:
    bool answers_;
};

// Shows the chooser in a navigation controller over a bare root screen, with no browser involved,
// so that only its own row, its forwarding and its order of closing are tested.
TEST_F(LocalOperationsTest, TheChooserOffersOneRowAndClosesBeforeCancelArrives) {
    auto chooser = CLocalMoveToViewControlerViewController::initViewController();
    auto delegate = std::make_shared<MoveToDelegateRecorder>(true);
    chooser->setDelegate(delegate);
    rootScreen = std::make_shared<UIViewController>();
    window = showInWindow(rootScreen);
    auto flow = std::make_shared<CNavigationController>(chooser, 0);
    rootScreen->presentViewController(flow, false);
    finishAnimations();
    auto table = chooser->contentTableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_DOUBLE_EQ(table->frame().y(), 35.0);
    auto cell = std::dynamic_pointer_cast<CRootViewCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->featureLabel()->text(), C::localized("LocalFile_Titel_Key"));

    // Row 0 pushes the folder assistant, whose choice reaches the delegate.
    ASSERT_TRUE(table->tapRowAtIndexPath({0, 0}));
    finishAnimations();
    auto assistant = std::dynamic_pointer_cast<CLocalFileAssistantViewController>(flow->topViewController());
    ASSERT_TRUE(assistant);
    EXPECT_EQ(assistant->assistantType(), 1u);
    // Calls the method that takes the assistant's choice directly, instead of picking a folder on
    // the assistant's screen.
    EXPECT_TRUE(chooser->CLocalFileMoveToTargetPathAnswer(docs));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"move " + docs});

    // A delegate without the operation: no answer, nothing sent.
    auto silent = std::make_shared<MoveToDelegateRecorder>(false);
    chooser->setDelegate(silent);
    EXPECT_FALSE(chooser->CLocalFileMoveToTargetPathAnswer(docs));
    EXPECT_TRUE(silent->calls.empty());

    // Cancel closes the flow first, then tells the delegate.
    chooser->setDelegate(delegate);
    delegate->calls.clear();
    // A dismissal in progress counts as closed, as does a flow already gone. If cancel came before
    // either, the log would read "cancel while shown" and the last expectation would fail.
    delegate->closing = [&] { return flow->isBeingDismissed() || !rootScreen->presentedViewController(); };
    chooser->cancelButtonClicked();
    finishAnimations();
    EXPECT_FALSE(rootScreen->presentedViewController());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"cancel"});
}

TEST_F(LocalOperationsTest, CancellingTheMoveClearsTheSelection) {
    makeFile("a.txt");
    auto browser = openEditing();
    mark(*browser, {"a.txt"});
    browser->moveTo();
    finishAnimations();
    auto flow = std::dynamic_pointer_cast<CNavigationController>(presentedBy(*browser));
    ASSERT_TRUE(flow);
    auto chooser = std::dynamic_pointer_cast<CLocalMoveToViewControlerViewController>(flow->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->controllerMode(), C::kModeMoveTo);
    EXPECT_EQ(chooser->title(), C::localized("LocalFile_Assistant_Move_To_Titel_Key"));
    // The marks must survive while the chooser is open, since they say what is to be moved; only
    // cancelling drops them.
    EXPECT_EQ(browser->getSelectedFiles().size(), 1u);
    chooser->cancelButtonClicked();
    finishAnimations();
    EXPECT_TRUE(browser->getSelectedFiles().empty());
    EXPECT_TRUE(browser->tableView()->isEditing());
}

TEST_F(LocalOperationsTest, ShareHandsTheSelectedFilesInListOrderToTheShareSheet) {
    makeFile("b.txt");
    makeFile("a.txt");
    makeFile("c.txt");
    auto browser = openEditing();
    // With nothing marked, sharing brings up an information alert, which has to be answered before
    // the next try.
    browser->emailBtnClicked();
    EXPECT_EQ(alertMessage(), C::localized("Alert_Message_Email_info"));
    answer(std::nullopt);
    // Marked in reverse on purpose: the sheet must receive a.txt before c.txt, following the list
    // and not the order of marking.
    mark(*browser, {"c.txt", "a.txt"});
    browser->emailBtnClicked();
    finishAnimations();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(presentedBy(*browser));
    ASSERT_TRUE(sheet);
    std::vector<std::string> shared;
    for (const auto& item : sheet->activityItems()) {
        EXPECT_EQ(item.kind, UIActivityItem::Kind::fileURL);
        shared.push_back(item.text);
    }
    EXPECT_EQ(shared, (std::vector<std::string>{docs + "/a.txt", docs + "/c.txt"}));
    auto popover = sheet->popoverPresentationController();
    // Where the sheet is shown as a popover it needs a view and a rectangle to point at. It is
    // anchored to the toolbar at the bottom, hence the arrow pointing down.
    EXPECT_EQ(popover->sourceView(), browser->view());
    EXPECT_EQ(popover->sourceRect(), nav->toolbarBannerView()->frame());
    EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirectionDown);
    sheet->cancel();
    finishAnimations();
    // Unlike a cancelled move, a cancelled share keeps both marks.
    EXPECT_EQ(browser->getSelectedFiles().size(), 2u);
    EXPECT_TRUE(browser->tableView()->isEditing());
}


// Saving to the photo library takes the marked pictures and videos only, in
// list order, and says what came of it; the marks and edit mode stay.
TEST_F(LocalOperationsTest, SavingToThePhotoLibraryTakesTheMarkedPicturesAndSaysHowItWent) {
    for (const char* name : {"a.png", "b.txt", "c.mov"}) makeFile(name);
    std::vector<std::string> handed;
    int64_t refused = 0;  // how many of the handed files the library fails to save
    LocalHooks::change([&](LocalHooks& hooks) {
        // Accepts each path that does not end in .txt. Taking the last four characters needs a
        // path at least that long, which full paths here are.
        hooks.photoLibrary.canSave = [](const std::string& path) { return path.substr(path.size() - 4) != ".txt"; };
        // Replaces the photo library. It keeps the paths it was given and reports at once, with
        // the number handed over and the number saved: two files with one refused give 2 and 1.
        hooks.photoLibrary.save = [&](const std::vector<std::string>& paths,
                                      std::function<void(int64_t, int64_t)> done) {
            handed = paths;
            done(static_cast<int64_t>(paths.size()), static_cast<int64_t>(paths.size()) - refused);
        };
    });
    struct Case {
        std::vector<std::string> marked;
        int64_t refused;
        const char* title;
        const char* message;
        std::vector<std::string> handed;
    };
    // No marks and marks without a picture or video have different messages, and in both cases
    // nothing reaches the library. In the last row one of two files fails, which is enough for the
    // error title.
    const Case cases[] = {
        {{}, 0, "Alert_Title_Info_Key", "Alert_Message_SaveImgToAlbum_Empty_Sel_Key", {}},
        {{"b.txt"}, 0, "Alert_Title_Info_Key", "Alert_Message_SaveImgToAlbum_Empty_Img_Key", {}},
        {{"c.mov", "b.txt", "a.png"}, 0, "Alert_Title_Info_Key", "Alert_Message_SaveImgToAlbum_Sucess_Key",
         {"a.png", "c.mov"}},
        {{"a.png", "c.mov"}, 1, "Alert_Title_Error_Key", "Alert_Message_SaveImgToAlbum_Failed_Key", {"a.png", "c.mov"}},
    };
    auto browser = openEditing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Needed because saving leaves the marks in place; those of the previous case would add to
        // this one.
        CFileMarks::clear(browser->currentList());
        mark(*browser, c.marked);
        // The save hook may not run in a case, and then the list of the case before would still be
        // here.
        handed.clear();
        refused = c.refused;
        browser->saveToPhotoAlbum();
        finishAnimations();
        EXPECT_EQ(alertMessage(), C::localized(c.message)) << driver.screenText();
        // The message is checked on its own above, so the title is looked for in the text of the
        // whole screen.
        EXPECT_NE(driver.screenText().find(C::localized(c.title)), std::string::npos) << driver.screenText();
        std::vector<std::string> names;
        for (const auto& path : handed) names.push_back(std::filesystem::path(path).filename().string());
        EXPECT_EQ(names, c.handed);
        EXPECT_EQ(browser->getSelectedFiles().size(), c.marked.size()) << "the marks stay";
        EXPECT_TRUE(browser->tableView()->isEditing());
        answer(std::nullopt);
    }
}

}  // namespace

