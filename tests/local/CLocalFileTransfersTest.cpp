// Uploads and downloads that start in the local browser: what goes into the
// task centre's queue, and which picker opens in which mode.
#include <gtest/gtest.h>

#include <set>

#include "LocalBrowserTestSupport.h"
#include "remote/CServerPickViewController.h"
#include "shell/CAlertViewManager.h"
#include "transfer/CTaskCenter.h"

using namespace quilltest;
using namespace platform;

namespace {

using L = CLocalFileViewController;

// Each test starts and finishes with the task centre and the alert manager ended, so records
// queued in one test are not counted in the next. The helpers give a browser in editing, the queue
// as text and the mode of the picker that came up.
class LocalTransfersTest : public LocalBrowserTest {
protected:
    void SetUp() override {
        LocalBrowserTest::SetUp();
        owner().end<CTaskCenter>();
        owner().end<CAlertViewManager>();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the queue is emptied while its centre still exists, then both
        // objects are ended, and the base fixture goes last.
        CTaskCenter::sharedTaskCenter()->clearupFileQueue();
        owner().end<CTaskCenter>();
        owner().end<CAlertViewManager>();
        LocalBrowserTest::TearDown();
    }
    // The edit button is pressed only if the table is not editing yet, so a mode that already
    // opens in editing, as kModeUploadFrom does, is left as it is.
    std::shared_ptr<RecordingLocalBrowser> openEditing(uint64_t mode = L::kModeLocalFiles) {
        auto browser = open(mode);
        if (!browser->tableView()->isEditing()) browser->editBtnClicked();
        finishAnimations();
        return browser;
    }
    // The queued records as "folder | name".
    static std::set<std::string> queued() {
        // A set makes the comparison independent of queue order, but it also folds equal records
        // into one; use countFileQueue() where the number matters. A missing path or name becomes
        // empty text, so a record with only the name old.txt reads " | old.txt".
        auto center = CTaskCenter::sharedTaskCenter();
        std::set<std::string> out;
        for (int64_t i = 0; i < center->countFileQueue(); ++i) {
            auto file = center->fileQueueAtIndex(i);
            out.insert(file->stringFilePath().value_or("") + " | " + file->stringFileName().value_or(""));
        }
        return out;
    }
    // The mode of the picker the browser presented, or nothing.
    std::optional<uint64_t> pickerMode(const CLocalFileViewController& browser) const {
        // The picker may hang on the browser itself or on the navigation controller around it, so
        // both are tried in that order. It counts only as the first screen of a presented
        // CNavigationController; anything else gives nullopt, the same as nothing presented.
        auto shown = browser.presentedViewController();
        if (!shown) shown = nav->presentedViewController();
        auto flow = std::dynamic_pointer_cast<CNavigationController>(shown);
        if (!flow || flow->viewControllers().empty()) return std::nullopt;
        auto picker = std::dynamic_pointer_cast<CServerPickViewController>(flow->viewControllers().front());
        if (!picker) return std::nullopt;
        return picker->controllerMode();
    }
};

// A folder goes as its files; one without files (E) as itself, to be made
// on the server.
TEST_F(LocalTransfersTest, UploadQueuesTheMarkedEntriesWithFoldersAsTheirFiles) {
    makeFile("F/a.txt");
    makeFile("F/sub/b.txt");
    makeFolder("F/empty");
    makeFolder("E");
    makeFile("c.txt");
    makeFile("left.txt");
    auto browser = openEditing();
    mark(*browser, {"F", "E", "c.txt"});
    // Goes through the toolbar item's tag, so the dispatch from tag to upload is covered too; the
    // tests below that call uploadFile() skip that step.
    browser->didItemClickedWithTag(L::kTagUpload);
    finishAnimations();
    // The folder part stays the listed folder and the name carries the path below it: b.txt in
    // F/sub is queued as docs and "F/sub/b.txt". F/empty adds no record because F has files, and
    // left.txt is absent because it was not marked.
    EXPECT_EQ(queued(), (std::set<std::string>{docs + " | E", docs + " | F/a.txt", docs + " | F/sub/b.txt",
                                               docs + " | c.txt"}));
    EXPECT_EQ(pickerMode(*browser), L::kModeUploadTo);
    // The marks are gone and the items that need one are off; editing stays.
    EXPECT_TRUE(browser->getSelectedFiles().empty());
    EXPECT_TRUE(browser->tableView()->isEditing());
    for (const auto& item : browser->toolBar()->toolBarItems()) {
        if (item->itemTag() == L::kTagUpload) {
            EXPECT_FALSE(item->isEnable());
        }
    }
}

TEST_F(LocalTransfersTest, UploadOfAnEmptyFolderQueuesTheFolderAndALeftoverQueueIsEmptied) {
    makeFolder("E");
    // This record has no folder, so if it survived it would show as " | old.txt" beside E and
    // break the comparison below.
    auto leftover = std::make_shared<CFileObject>();
    leftover->setStringFileName("old.txt");
    CTaskCenter::sharedTaskCenter()->addFileObjToFileQueue(leftover);
    auto browser = openEditing();
    mark(*browser, {"E"});
    browser->uploadFile();
    finishAnimations();
    EXPECT_EQ(queued(), std::set<std::string>{docs + " | E"});
    EXPECT_EQ(pickerMode(*browser), L::kModeUploadTo);
}

// The counterpart of the test above: a leftover queue is emptied only once there is something to
// upload. With no marks the old record must still be there after the alert.
TEST_F(LocalTransfersTest, UploadWithoutMarksAsksAndTouchesNothing) {
    makeFile("a.txt");
    auto leftover = std::make_shared<CFileObject>();
    leftover->setStringFileName("old.txt");
    leftover->setStringFilePath("/x");
    CTaskCenter::sharedTaskCenter()->addFileObjToFileQueue(leftover);
    auto browser = openEditing();
    browser->uploadFile();
    EXPECT_EQ(alertMessage(), L::localized("Alert_Message_UnselectUpload_Key"));
    EXPECT_EQ(queued(), std::set<std::string>{"/x | old.txt"});
    answer(std::nullopt);
    // Looked at after the alert is answered, so a picker opened by the answer would be caught as
    // well.
    EXPECT_EQ(pickerMode(*browser), std::nullopt);
}

TEST_F(LocalTransfersTest, UploadWhileSearchingTakesOnlyTheShownMarks) {
    makeFile("apple.txt");
    makeFile("berry.txt");
    auto browser = openEditing();
    // Both marks are set before the search starts, so berry.txt is still marked when the filter
    // takes it off the list.
    mark(*browser, {"apple.txt", "berry.txt"});
    auto bar = browser->searchBar();
    browser->searchBarTextDidBeginEditing(*bar);
    browser->searchBarTextDidChange(*bar, "app");
    ASSERT_EQ(names(browser->currentList()), std::vector<std::string>{"apple.txt"});
    browser->uploadFile();
    finishAnimations();
    EXPECT_EQ(queued(), std::set<std::string>{docs + " | apple.txt"});
    // The upload clears the marks it used and no others: berry.txt keeps its mark although it was
    // neither shown nor queued.
    EXPECT_TRUE(record(*browser, "berry.txt")->checkFileFlag(CFileObject::kFlagSelected));
    EXPECT_FALSE(record(*browser, "apple.txt")->checkFileFlag(CFileObject::kFlagSelected));
}

TEST_F(LocalTransfersTest, DownloadMakesTheListedFolderTheTargetWithOrWithoutMarks) {
    makeFile("Sub/a.txt");
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "nothing marked");
        // A fresh centre for each round, otherwise the target path set in the first round would
        // satisfy the check in the second.
        owner().end<CTaskCenter>();
        auto browser = openEditing();
        browser->setFolderPath(docs + "/Sub");
        // The browser has already listed Documents; the pull rescans with the new folder path, so
        // that a.txt has a row to mark.
        pull(*browser);
        if (marked) mark(*browser, {"a.txt"});
        browser->didItemClickedWithTag(L::kTagDownload);
        finishAnimations();
        EXPECT_EQ(CTaskCenter::sharedTaskCenter()->targetLocalPath(), docs + "/Sub");
        EXPECT_EQ(pickerMode(*browser), L::kModeDownloadFrom);
        // Marks have no meaning for a download: a.txt is marked in the second round and still must
        // not be queued.
        EXPECT_EQ(queued(), std::set<std::string>{});
    }
}

TEST_F(LocalTransfersTest, UploadFromThePickerNeedsAFileAndHandsTheQueueOver) {
    struct Case {
        const char* name;
        std::vector<std::string> marks;
        bool accepted;
    };
    // The empty folder is accepted because a folder without files is queued as itself, so the
    // queue is not empty. Only the case without marks is turned down.
    const Case cases[] = {
        {"nothing marked", {}, false},
        {"only an empty folder", {"E"}, true},
        {"a folder with files", {"F"}, true},
        {"a file", {"c.txt"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Documents is rebuilt for each round, so every case sees the same three entries whatever
        // the round before it did.
        std::filesystem::remove_all(docs);
        makeFile("F/a.txt");
        makeFolder("E");
        makeFile("c.txt");
        owner().end<CTaskCenter>();
        auto browser = open(L::kModeUploadFrom);
        ASSERT_TRUE(browser->tableView()->isEditing());
        mark(*browser, c.marks);
        browser->didItemClickedWithTag(L::kTagUpload);
        finishAnimations();
        // Both outcomes raise an alert, so the message key is what tells an accepted upload from a
        // refused one.
        EXPECT_EQ(alertMessage(), L::localized(c.accepted ? "Alert_AddUpload_Key" : "Alert_Message_UnselectUpload_Key"));
        // Either way the queue is empty: handed over as tasks, or emptied first.
        EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 0);
        EXPECT_EQ(CTaskCenter::sharedTaskCenter()->targetLocalPath(), std::nullopt);
        answer(std::nullopt);
    }
}

}  // namespace
