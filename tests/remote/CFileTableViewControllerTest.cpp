/*
 * Tests the file browser shared by the server and cloud modes without a server: ScriptedBrowser
 * serves a listing set by the test and records the operations asked of it as strings in calls. A
 * test opens it in some mode, marks, taps, types or swipes through the driver, and then compares
 * the buttons, the visible rows, the alert texts and the recorded calls. Refused input must leave
 * calls empty, so the checks are seen to act before anything is sent.
 */
#include "remote/CFileTableViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "BrowserTestSupport.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UITextField.h"

using namespace platform;
using quilltest::ScriptedBrowser;
using Strings = std::vector<std::string>;
using B = CFileTableViewController;

class CFileTableViewControllerTest : public quilltest::BrowserTest {};

TEST_F(CFileTableViewControllerTest, ModeWordDecidesButtonsToolbarAndEditing) {
    struct Case {
        uint64_t mode;
        bool close, edit;
        int64_t toolbarStyle;
        bool editing;
    };
    // Only the two pad modes lack the close button, and only the two pickers lack the edit button.
    // Download-from starts in editing mode because files are picked there by marking them.
    for (const Case& c : {Case{B::kModeCloudPad, false, true, 1, false}, Case{B::kModeCloudPhone, true, true, 1, false},
                          Case{B::kModeServerPhone, true, true, 1, false}, Case{B::kModeServerPad, false, true, 1, false},
                          Case{B::kModeUploadTo, true, false, 3, false}, Case{B::kModeDownloadFrom, true, false, 2, true}}) {
        SCOPED_TRACE(c.mode);
        // A trailing slash in a listing makes the entry a folder; the slash is not part of its
        // name, so the row reads docs.
        auto first = open(c.mode, {"docs/", "a.txt"});
        EXPECT_FALSE(first->bars().isNeedNavBackButton()) << "the first screen of a stack has no back button";
        EXPECT_EQ(first->bars().isNeedNavCloseButton(), c.close);
        EXPECT_EQ(first->bars().isNeedNavEditButton(), c.edit);
        EXPECT_EQ(hasBarButton("(close)"), c.close);
        EXPECT_EQ(hasBarButton("(edit)"), c.edit);
        EXPECT_EQ(first->bars().toolbarStyle(), c.toolbarStyle);
        EXPECT_EQ(first->tableView()->contentInset().bottom, 50) << "room for the toolbar";
        EXPECT_EQ(first->tableView()->isEditing(), c.editing);

        // This level is built by hand and pushed above the first one, since the back button
        // depends on there being a level below.
        auto sub = std::make_shared<ScriptedBrowser>();
        sub->initViewController();
        sub->setControllerMode(c.mode);
        nav->pushViewController(sub, false);
        EXPECT_TRUE(sub->bars().isNeedNavBackButton()) << "a sub-folder level has one";
        EXPECT_EQ(sub->bars().isNeedNavCloseButton(), c.close);
    }
}

TEST_F(CFileTableViewControllerTest, PickerModesAreWholeWordsNotBits) {
    // 0x7b800000 carries every bit of the download-from mode but is not it.
    auto browser = open(0x7b800000, {"a.txt"});
    // A test of single bits would give this word the look of the picker: no edit button, toolbar
    // style 2 and a table in editing mode. Compared as a whole word it gets the plain browser's
    // look.
    EXPECT_TRUE(browser->bars().isNeedNavEditButton());
    EXPECT_EQ(browser->bars().toolbarStyle(), 1);
    EXPECT_FALSE(browser->tableView()->isEditing());
}

TEST_F(CFileTableViewControllerTest, ToolbarItemsFollowTheSelection) {
    struct Case {
        Strings marked;
        bool rename, del, download;
    };
    // Renaming needs exactly one mark, deleting at least one. Downloading needs at least one and
    // no folder among them, so docs alone can be renamed and deleted but not downloaded.
    for (const Case& c : {Case{{"a.txt", "b.txt"}, false, true, true}, Case{{"docs"}, true, true, false},
                          Case{{}, false, false, false}, Case{{"a.txt"}, true, true, true}}) {
        // A new browser for each case keeps the marks of the one before from counting.
        auto browser = open(B::kModeServerPad, {"docs/", "a.txt", "b.txt"});
        browser->editButtonClicked();
        mark(*browser, c.marked);
        EXPECT_EQ(browser->bars().toolbarItemWithTag(B::kTagRename)->enabled, c.rename) << c.marked.size();
        EXPECT_EQ(browser->bars().toolbarItemWithTag(B::kTagDelete)->enabled, c.del) << c.marked.size();
        EXPECT_EQ(browser->bars().toolbarItemWithTag(B::kTagDownload)->enabled, c.download) << c.marked.size();
    }
}

TEST_F(CFileTableViewControllerTest, SelectAllClearsAnyMarkFirstThenMarksEverything) {
    auto browser = open(B::kModeServerPad, {"docs/", "a.txt", "b.txt"});
    browser->editButtonClicked();
    EXPECT_TRUE(hasBarButton("Select All"));
    mark(*browser, {"a.txt"});
    // One mark out of three is enough to turn the button round. The first tap therefore goes from
    // 1 mark to 0, and only the second from 0 to 3, with the folder included.
    EXPECT_TRUE(hasBarButton("Unselect All"));
    EXPECT_TRUE(driver.tap("Unselect All"));
    EXPECT_EQ(browser->getSelectedFiles().size(), 0u);
    EXPECT_TRUE(driver.tap("Select All"));
    EXPECT_EQ(browser->getSelectedFiles().size(), 3u);
    EXPECT_NE(driver.screenText().find("row 0: docs (marked)"), std::string::npos) << driver.screenText();

    // Leaving editing mode clears the marks.
    browser->doneButtonClicked();
    EXPECT_TRUE(browser->getSelectedFiles().empty());
    browser->editButtonClicked();
    EXPECT_TRUE(browser->getSelectedFiles().empty());
}

TEST_F(CFileTableViewControllerTest, DownloadFromModeOpensFoldersAndMarksFilesByTap) {
    auto browser = open(B::kModeDownloadFrom, {"docs/", "a.txt"});
    // The folder is row 0 and the file row 1. In this mode a tap on a file marks it and makes no
    // call, while a tap on a folder still enters it. The file's mark survives that, so the toolbar
    // item keeps its second look.
    EXPECT_TRUE(driver.tapRow(1));
    EXPECT_TRUE(browser->record("a.txt")->checkFileFlag(CFileObject::kFlagSelected));
    EXPECT_TRUE(driver.tapRow(0));
    EXPECT_EQ(browser->calls, (Strings{"enter docs"}));
    EXPECT_EQ(browser->bars().toolbarItemWithTag(B::kTagSelectAll)->currentLook, 1u) << "shows Unselect All";
}

TEST_F(CFileTableViewControllerTest, RowTapMovesTheHighlight) {
    auto browser = open(B::kModeServerPad, {"a.txt", "b.txt"});
    driver.tapRow(0);
    driver.tapRow(1);
    // The first row was highlighted by the tap before, so this shows that the old highlight is
    // taken away and not just a new one added.
    EXPECT_FALSE(browser->record("a.txt")->checkFileFlag(CFileObject::kFlagHighlighted));
    EXPECT_TRUE(browser->record("b.txt")->checkFileFlag(CFileObject::kFlagHighlighted));
    EXPECT_NE(driver.screenText().find("row 1: b.txt (highlighted)"), std::string::npos) << driver.screenText();
}

TEST_F(CFileTableViewControllerTest, SearchIgnoresCaseAndAccentsAndRowsAgreeWithTheList) {
    auto browser = open(B::kModeServerPad, {"Cafe.txt", "resume.pdf", "photo.jpg"});
    EXPECT_TRUE(driver.tap("[Search]"));
    EXPECT_EQ(browser->visibleNames().size(), 3u) << "an empty search shows the whole folder";
    EXPECT_TRUE(driver.type("É"));
    // The typed letter is compared as a plain e, which occurs in Cafe.txt and resume.pdf but not
    // in photo.jpg.
    EXPECT_EQ(browser->visibleNames(), (Strings{"Cafe.txt", "resume.pdf"}));
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 3);

    // A search begun again filters with the text at once, and a new listing
    // is filtered too.
    EXPECT_TRUE(driver.tap("[Search]"));
    EXPECT_TRUE(driver.type("NOT"));
    // The search is submitted with a button if the screen has one, otherwise with the return key;
    // the second is tried only when the first tap fails.
    EXPECT_TRUE(driver.tap("Search") || driver.pressReturn());
    browser->listing = {"notes", "notebook", "x"};
    browser->getFileList();
    auto names = browser->visibleNames();
    // Only which names pass the filter matters here, so they are sorted before comparing. Of the
    // new listing, x does not contain the typed text and drops out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"notebook", "notes"}));
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 2);
}

TEST_F(CFileTableViewControllerTest, RenameAndNewFolderNamesAreCheckedAgainstTheWholeFolder) {
    struct Case {
        std::string what;  // "rename" or "mkdir"
        std::string typed;
        std::string expect;  // the call made, or the refusal's message
        bool searchHidesClash = false;
    };
    const std::string exists = B::localized("Alert_Message_RenameAlreadyExists_Key");
    const std::string correct = B::localized("Alert_Message_CorrectName_Key");
    // The two dialogs follow different rules. A new name for a file is used exactly as typed,
    // blanks included, and clashes with files and folders alike. A new folder's name is trimmed
    // first, so one made of blanks ends up empty and is refused, and it clashes only with folders.
    const std::vector<Case> cases = {
        {"rename", "a.txt", exists},                       // its own name
        {"rename", "A.txt", "rename a.txt -> [A.txt]"},    // other case goes to the server
        {"rename", "x/y", correct},
        {"rename", "", correct},
        {"rename", "  x\t", "rename a.txt -> [  x\t]"},    // used as typed
        {"rename", "docs", exists},                        // a listed folder
        {"rename", "b.txt", exists, true},                 // hidden by the search
        {"mkdir", "  x\t", "mkdir [x]"},
        {"mkdir", " \t ", correct},
        {"mkdir", "a/b", correct},
        {"mkdir", "docs", exists},                         // a listed folder
        {"mkdir", "b.txt", "mkdir [b.txt]"},               // a listed file is no obstacle
        {"mkdir", "docs", exists, true},                   // hidden by the search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + " [" + c.typed + "]");
        auto browser = open(B::kModeServerPad, {"docs/", "a.txt", "b.txt"});
        if (c.what == "rename") {
            browser->editButtonClicked();
            mark(*browser, {"a.txt"});
        }
        if (c.searchHidesClash) {
            driver.tap("[Search]");
            // Only a.txt contains this text, so docs and b.txt leave the visible rows. A clash
            // with them can then be found only by looking through the whole folder.
            driver.type("a.");
            ASSERT_EQ(browser->visibleNames(), (Strings{"a.txt"}));
        }
        if (c.what == "rename") browser->renameFile();
        else browser->newFolder();
        finishAnimations();
        answerDialog(c.typed);
        // The expect column holds either a refusal's message or the recorded call; comparing it
        // with the two known messages tells which kind of case this is.
        if (c.expect == exists || c.expect == correct) {
            EXPECT_TRUE(browser->calls.empty());
            // After a refusal the dialog comes back with its field focused, which is why the first
            // responder must be a text field.
            auto field = std::dynamic_pointer_cast<UITextField>(UIView::currentFirstResponder());
            ASSERT_TRUE(field);
            EXPECT_NE(driver.screenText().find(c.expect), std::string::npos) << driver.screenText();
            if (c.what == "rename") {
                EXPECT_EQ(field->text(), "a.txt") << "asks again with the current name";
            }
            // The reopened dialog has to be cancelled before the next case. Nothing was sent, so
            // no loading view may remain.
            EXPECT_TRUE(driver.pressAlertButton("Cancel"));
            finishAnimations();
            EXPECT_FALSE(browser->isLoadingViewShown());
        } else {
            EXPECT_EQ(browser->calls, (Strings{c.expect}));
            // An accepted name leaves the loading view up while the operation is outstanding.
            EXPECT_TRUE(browser->isLoadingViewShown());
        }
    }
}

TEST_F(CFileTableViewControllerTest, DownloadChecksTheSelectionBeforeQueueing) {
    auto browser = open(B::kModeServerPad, {"docs/", "a.txt", "b.txt"});
    browser->editButtonClicked();
    browser->downloadFileStart();
    finishAnimations();
    // Without a text to type, answerDialog just closes the alert and returns its message. Nothing
    // is marked yet, so this is the message about an empty selection.
    EXPECT_EQ(answerDialog(std::nullopt), B::localized("Alert_Message_UnselectDownload_Key"));
    mark(*browser, {"docs", "a.txt"});
    // One folder among the marks refuses the whole download; a.txt is not queued on its own.
    browser->downloadFileStart();
    finishAnimations();
    EXPECT_EQ(answerDialog(std::nullopt), B::localized("Alert_DownloadDir_Error_Key"));
    EXPECT_TRUE(browser->calls.empty());
    // Marking docs a second time takes its mark off again, which leaves a.txt alone and lets the
    // download through.
    mark(*browser, {"docs"});
    browser->downloadFileStart();
    finishAnimations();
    EXPECT_EQ(answerDialog(std::nullopt), B::localized("Alert_AddDownload_Key"));
    EXPECT_EQ(browser->calls, (Strings{"download"}));
    EXPECT_TRUE(browser->getSelectedFiles().empty()) << "a plain browser clears the selection and stays";
}

TEST_F(CFileTableViewControllerTest, SwipeDeleteAsksAndDeletesOnlyTheSwipedRecord) {
    auto browser = open(B::kModeServerPad, {"a.txt", "b.txt"});
    // The other row carries a mark, so a delete that went by the selection and not by the swiped
    // row would show up as the wrong name in calls.
    browser->record("a.txt")->addFileFlag(CFileObject::kFlagSelected);
    EXPECT_TRUE(driver.swipeRow(1));
    EXPECT_TRUE(driver.tap("Delete"));
    finishAnimations();
    EXPECT_EQ(answerDialog(std::nullopt), B::localized("Alert_Message_DeleteFiles_Key"));
    EXPECT_EQ(browser->calls, (Strings{"delete b.txt"}));
}

TEST_F(CFileTableViewControllerTest, PullListsAgainAndEndsRefreshing) {
    auto browser = open(B::kModeServerPad, {"a.txt"});
    // Opening has already listed once, so the pull must bring the count to exactly 2.
    EXPECT_EQ(browser->lists, 1);
    browser->listing = {"a.txt", "b.txt"};
    EXPECT_TRUE(driver.pull());
    EXPECT_EQ(browser->lists, 2);
    EXPECT_FALSE(browser->tableView()->refreshControl()->isRefreshing());
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 2);
}
