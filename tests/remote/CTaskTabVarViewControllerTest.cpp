/*
 * Drives the transfer progress screen as a user and a connector would, then checks what rows,
 * section headers, histories and task bits say. Tasks are queued through requestMany, the fake
 * connector reports their starts, progress, cancels and failures, and settle lets the results
 * reach the screen before an expectation reads it. Screen, task centre, connector and driver come
 * from the fixture's base class and are shared by the helpers here. Uploads are on tab 0 and
 * downloads on tab 1, so tests that tap download rows select tab 1 first. Where a task must stay
 * waiting, stopStartingTasks has to run before a free slot can take it.
 */
#include "remote/CTaskTabVarViewController.h"

#include <gtest/gtest.h>

#include "ProgressTestSupport.h"
#include "core/CHistoryObject.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "remote/CHistoryCell.h"
#include "remote/CProgressMoreViewController.h"
#include "transfer/CTaskObject.h"

using namespace platform;
using namespace quilltest;

namespace {

constexpr uint64_t kWaiting = CTaskObject::kStatuWaiting;
constexpr uint64_t kRunning = CTaskObject::kStatuRunning;
constexpr uint64_t kStopped = CTaskObject::kStatuStopped;
// A failure carries the stopped bit too. Code that picks a text or a button by status has to look
// at the failed bit before the stopped one, or a failed row would read Paused instead of Failed.
constexpr uint64_t kFailed = CTaskObject::kStatuFailed | CTaskObject::kStatuStopped;
constexpr uint64_t kFinished = CTaskObject::kStatuFinished;

using Rows = std::vector<std::string>;

// Turns cells, menus and history entries into plain strings, so that an expectation compares a
// whole list at once and a mismatch prints both lists.
class ProgressScreen : public ProgressScreenTest {
protected:
    // The texts of the rows of a tab's table.
    static Rows rowsOf(const std::shared_ptr<UITableView>& table) {
        Rows rows;
        // Only cells on screen are read, so a row scrolled out of a short section would be missing
        // from the list. The label texts of one cell come joined, as in "d1 | 25%".
        for (auto& cell : table->visibleCells()) rows.push_back(ScreenDescriber::joinedLabelTexts(*cell));
        return rows;
    }
    // Writes history entries (oldest first) as finished downloads would.
    void addDownloadHistory(const std::vector<std::string>& names) {
        // Taken by reference, so the entries land in the task centre's own list. Appending leaves
        // the newest entry last, the reverse of the order the table shows. Nothing here tells the
        // screen, which is why the tests fill the history before they present it.
        auto& history = center()->downloadHistoryArr();
        for (const auto& name : names) {
            auto entry = std::make_shared<CHistoryObject>();
            entry->setStringFileName(name);
            entry->setStringFilePath(documents());
            // 2048 bytes is what a history row prints as "Size: 2.0 K" (2048 / 1024).
            entry->setFileSize(2048);
            entry->setFinishTime(Date(1.7e9));
            history.push_back(entry);
        }
    }
    std::vector<std::string> historyNames(const CTaskCenter::HistoryList& list) {
        std::vector<std::string> names;
        // An entry without a file name still takes its place in the result, as "?", so positions
        // and counts stay comparable with the list.
        for (auto& e : list) names.push_back(e->stringFileName().value_or("?"));
        return names;
    }
    // Opens the row's swipe menu and lets it finish opening.
    bool openMenu(const std::shared_ptr<CProgressCell>& row) {
        // The result is the row's own answer to the swipe, false when it has no buttons to show.
        // Settling happens in both cases, so the caller never reads a half-open menu.
        bool opened = row->swipeToShowMenu();
        driver.settle();
        return opened;
    }
    // The order matters to callers: Delete comes first and Reload, where offered, second, and one
    // test taps the button by that index.
    std::vector<std::string> menuTitles(const std::shared_ptr<CProgressCell>& row) {
        std::vector<std::string> titles;
        for (auto& b : row->menuButtons()) titles.push_back(b->currentTitle());
        return titles;
    }
};

// A row is made when a table first shows it, and starts from what its task
// went through before; then the task centre drives it.
TEST_F(ProgressScreen, RowsAreMadeWhenShownFromTheStateTheirTasksReachedAndAreReturnedAsStored) {
    requestMany(kFtpDownload, 3, "d");
    requestMany(kFtpUpload, 1, "u");
    // The tab collects its tasks before its view exists. Rows are a separate matter: the count of
    // made rows stays 0 until the table asks for them.
    EXPECT_FALSE(downloads()->isViewLoaded());
    ASSERT_EQ(downloads()->runningTasks().size(), 3u);
    ASSERT_EQ(uploads()->runningTasks().size(), 1u);
    auto first = center()->downloadArray()[0];
    EXPECT_EQ(downloads()->runningTasks()[0], first);
    EXPECT_EQ(downloads()->madeRowCount(), 0u);
    EXPECT_EQ(madeRowOf(first), nullptr);
    // A task handed in twice keeps its one place.
    progress()->addTaskCell(first);
    EXPECT_EQ(downloads()->runningTasks().size(), 3u);
    // Reports without a row change nothing but the task.
    connector->reportStarted(first);
    // No row exists to receive this 25 %. It must survive in the task, because the row made at
    // presentation is expected to start with "d1 | 25%".
    connector->reportProgress(first, 0.25);
    settle();

    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    auto table = downloads()->runningTaskTableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(downloads()->madeRowCount(), 3u);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0)), rowOf(first));
    // The second slot started d2 meanwhile.
    EXPECT_EQ(rowsOf(table), (Rows{"d1 | 25%", "d2 | 0%", "d3 | Waiting"}));
    connector->reportProgress(center()->downloadArray()[1], 0.5);
    settle();
    EXPECT_EQ(rowsOf(table), (Rows{"d1 | 25%", "d2 | 50%", "d3 | Waiting"}));
    connector->reportProgress(first, 0.5);
    settle();
    // A reload has to hand back the row object already stored for the task. The pointer comparison
    // below would fail if the table made a second row, which the connector's later reports would
    // not necessarily reach.
    table->reloadData();
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0)), rowOf(first));
    EXPECT_EQ(shown(rowOf(first)), "d1 | 50%");
    EXPECT_EQ(downloads()->runningSectionCountLabel()->text(), "3");
}

TEST_F(ProgressScreen, TheCustomTabBarSwitchesTabsAndKeepsItsChoiceBetweenShowings) {
    requestMany(kFtpDownload, 1, "d");
    presentProgress();
    auto bar = progress()->customTabBarView();
    ASSERT_TRUE(bar);
    // The custom bar lies exactly over the standard one, so the two must agree in frame as well as
    // in the selected tab.
    EXPECT_EQ(bar->frame(), progress()->tabBar()->frame());
    EXPECT_EQ(bar->cTabBarItems().size(), 2u);
    EXPECT_NE(screenText().find("row 0: No uploads"), std::string::npos) << screenText();
    ASSERT_TRUE(driver.tap("Download")) << driver.lastError();
    settle();
    EXPECT_EQ(progress()->selectedIndex(), 1);
    EXPECT_NE(screenText().find("row 0: d1 | "), std::string::npos) << screenText();
    ASSERT_TRUE(driver.tap("Close"));
    settle();
    // The same controller is presented a second time. Comparing the bar's pointer shows that it
    // was kept, and comparing index and current item shows that the remembered tab and the
    // highlighted item still match.
    presentProgress();
    EXPECT_EQ(progress()->customTabBarView(), bar) << "made once";
    EXPECT_EQ(progress()->selectedIndex(), 1);
    EXPECT_EQ(bar->curItem(), bar->cTabBarItems()[1]);
}

TEST_F(ProgressScreen, EmptyTabsShowPlaceholdersAndCountsOfZero) {
    presentProgress();
    auto tab = uploads();
    EXPECT_EQ(rowsOf(tab->runningTaskTableView()), Rows{"No uploads"});
    EXPECT_EQ(rowsOf(tab->finishedTaskTableView()), Rows{"No finished uploads"});
    EXPECT_EQ(tab->runningSectionCountLabel()->text(), "0");
    EXPECT_EQ(tab->finishedSectionCountLabel()->text(), "0");
    // Rows are counted across both tables: row 0 is the placeholder of the running section, row 1
    // that of the history.
    EXPECT_FALSE(driver.swipeRow(1)) << "the history placeholder cannot be deleted";
    EXPECT_EQ(progress()->title(), "Transfers");
    EXPECT_EQ(progress()->supportedInterfaceOrientations(), 6u);
    Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Pad);
    // The mask is asked for again after the idiom changes, so it has to be worked out at each call
    // and not remembered from the first. The two values, 6 and 24, have no bit in common.
    EXPECT_EQ(progress()->supportedInterfaceOrientations(), 24u);
}

TEST_F(ProgressScreen, StatusDisplayFollowsTheTaskAndClosesAnOpenMenu) {
    requestMany(kFtpDownload, 3, "d");
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    // The third download is used because two transfer slots take d1 and d2. d3 stays waiting, so
    // no start interferes with the statuses set by hand.
    auto task = center()->downloadArray()[2];
    auto row = rowOf(task);
    struct Case {
        uint64_t status;
        std::string shows;
    };
    for (const Case& c : {Case{kFailed, "d3 | Failed"}, Case{kStopped, "d3 | Paused"},
                          Case{kWaiting, "d3 | Waiting"}, Case{kRunning, "d3 | 0%"}}) {
        SCOPED_TRACE(c.shows);
        // Each case starts from waiting because the menu must be open first, and a running row has
        // no buttons to open it with. After the running case the next test of the row would
        // otherwise fail in openMenu.
        task->setTaskStatu(kWaiting);
        row->updateTaskStatus();
        ASSERT_TRUE(openMenu(row));
        ASSERT_EQ(downloads()->cellDisplayingMenuOptions(), row);
        task->setTaskStatu(c.status);
        row->didChangeCell(std::nullopt);
        EXPECT_EQ(shown(row), c.shows);
        // The buttons on show belonged to the earlier status. The menu, the tab's editing flag and
        // the overlay must therefore go together, and at once: no settle runs between the change
        // and these checks. An overlay left in place would go on catching touches.
        EXPECT_FALSE(row->isShowingMenu()) << "closed without animation";
        EXPECT_FALSE(downloads()->customEditing());
        EXPECT_EQ(downloads()->overlayView()->superviewPointer(), nullptr);
    }
    // A status without any of the four bits leaves the row as it was.
    task->setTaskStatu(kWaiting);
    row->updateTaskStatus();
    ASSERT_TRUE(openMenu(row));
    task->setTaskStatu(kFinished);
    row->updateTaskStatus();
    EXPECT_EQ(shown(row), "d3 | Waiting");
    EXPECT_TRUE(row->isShowingMenu());
}

TEST_F(ProgressScreen, SwipeButtonsFollowTheStatus) {
    requestMany(kFtpDownload, 3, "d");
    presentProgress();
    auto task = center()->downloadArray()[2];
    auto row = rowOf(task);
    struct Case {
        uint64_t status;
        std::vector<std::string> buttons;
    };
    for (const Case& c : {Case{kWaiting, {"Delete"}}, Case{kStopped, {"Delete", "Reload"}},
                          Case{kFailed, {"Delete", "Reload"}}, Case{kRunning, {}}, Case{kFinished, {}}}) {
        SCOPED_TRACE(c.status);
        task->setTaskStatu(c.status);
        // The status was written straight into the task, so the row has not heard of it. Without
        // this call the row could go on offering the buttons of the case before.
        row->setNeedsButtonsReload();
        // With no buttons the swipe itself is refused, so running and finished rows report false
        // here and have an empty title list.
        EXPECT_EQ(openMenu(row), !c.buttons.empty());
        EXPECT_EQ(menuTitles(row), c.buttons);
        row->hideMenuOptionsAnimated(false);
    }
}

TEST_F(ProgressScreen, DeleteRemovesAWaitingTaskButNotOneThatStartedMeanwhile) {
    // Keeps both downloads waiting. With free slots they would start, and a running row offers no
    // Delete.
    center()->stopStartingTasks();
    requestMany(kFtpDownload, 2, "d");
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    auto second = center()->downloadArray()[1];
    // Yes on a waiting task: it goes with its row.
    ASSERT_TRUE(openMenu(rowOf(second)));
    ASSERT_TRUE(driver.tap("Delete")) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("Yes")) << driver.lastError();
    settle();
    EXPECT_EQ(namesOf(center()->downloadArray()), std::vector<std::string>{"d1"});
    EXPECT_EQ(downloads()->runningTasks().size(), 1u);
    EXPECT_EQ(downloads()->runningSectionCountLabel()->text(), "1");
    EXPECT_FALSE(downloads()->customEditing());

    // The first starts while the question is open: its row's menu closes with
    // the start, and Yes removes nothing.
    auto first = center()->downloadArray()[0];
    ASSERT_TRUE(openMenu(rowOf(first)));
    ASSERT_TRUE(driver.tap("Delete"));
    first->startTask();
    connector->reportStarted(first);
    // The start report reaches the row here and closes its menu, while the alert stays up and can
    // still be answered. The answer therefore arrives for a task that is no longer waiting.
    settle();
    EXPECT_FALSE(rowOf(first)->isShowingMenu());
    ASSERT_TRUE(driver.pressAlertButton("Yes"));
    settle();
    EXPECT_EQ(namesOf(center()->downloadArray()), std::vector<std::string>{"d1"});
    EXPECT_EQ(downloads()->runningTasks().size(), 1u);

    // The guard also holds when the menu is still open on a running task.
    ASSERT_TRUE(first->checkTaskStatu(kRunning));
    first->setTaskStatu(kWaiting);
    ASSERT_TRUE(openMenu(rowOf(first)));
    ASSERT_TRUE(driver.tap("Delete"));
    // Written directly, with no report from the connector, so nothing tells the row to close its
    // menu. The deletion has to check the status when Yes arrives; relying on the check made when
    // the menu opened would remove a running transfer.
    first->setTaskStatu(kRunning);
    ASSERT_TRUE(driver.pressAlertButton("Yes"));
    settle();
    EXPECT_EQ(center()->downloadArray().size(), 1u);
}

TEST_F(ProgressScreen, ReloadRestartsOrResumesByServiceAndSetting) {
    struct Case {
        const char* name;
        uint64_t mode;
        bool single;
        uint64_t modeBitAdded;
    };
    // Service, direction and the single-transfer setting together decide which mode bit Reload
    // adds. The same FTP upload restarts with the setting on and resumes with it off, while an FTP
    // download resumes even with it on. The Dropbox download restarts although the setting is off.
    for (const Case& c : {Case{"ftp upload, single", kFtpUpload, true, CTaskObject::kModeReload},
                          Case{"ftp download, single", kFtpDownload, true, CTaskObject::kModeResume},
                          Case{"ftp upload", kFtpUpload, false, CTaskObject::kModeResume},
                          Case{"dropbox download", CTaskObject::kModeDropbox | CTaskObject::kModeDownload, false,
                               CTaskObject::kModeReload}}) {
        SCOPED_TRACE(c.name);
        center()->stopStartingTasks();
        setSingleTransfer(c.single);
        // Matches the name requestMany gives the first task with prefix "f". An upload needs it,
        // since Reload refuses an upload whose source file is missing.
        FileManager::writeAtomically(documents() + "/f1", "x");
        requestMany(c.mode, 1, "f");
        auto task = (c.mode & CTaskObject::kModeUpload) ? center()->uploadArray().back()
                                                        : center()->downloadArray().back();
        task->setTaskProgress(0.6);
        // A download's part is what its cache file holds.
        if (c.mode & CTaskObject::kModeDownload) {
            ASSERT_TRUE(FileManager::writeAtomically(task->stringTaskCachePath(), std::string(600, 'x')));
        }
        task->setTaskStatu(kFailed);
        auto row = rowOf(task);
        row->updateTaskStatus();
        ASSERT_TRUE(openMenu(row));
        ASSERT_EQ(menuTitles(row), (std::vector<std::string>{"Delete", "Reload"}));
        row->menuButtons()[1]->tap();
        EXPECT_TRUE(task->checkTaskMode(c.modeBitAdded));
        EXPECT_TRUE(task->checkTaskStatu(kWaiting));
        // A restart begins at 0; a resume keeps the part it has.
        const double kept = c.modeBitAdded == CTaskObject::kModeResume ? 0.6 : 0.0;
        EXPECT_EQ(task->taskProgress(), std::optional<double>(kept));
        EXPECT_EQ(shown(row), "f1 | Waiting");
        EXPECT_FALSE(row->isShowingMenu());
        // The centre and the tab each hold the task, so both have to let go of it. Otherwise the
        // next case would queue its f1 beside a leftover one.
        center()->removeTaskObject(task);
        progress()->deleteTaskCell(task);
        FakeConnector::settle();
    }
}

TEST_F(ProgressScreen, ReloadOfAnUploadWhoseSourceIsGoneKeepsItStopped) {
    center()->stopStartingTasks();
    requestMany(kFtpUpload, 1, "gone");
    auto task = center()->uploadArray()[0];
    // The source file is never written, so Reload has to stop at its check. It may change nothing:
    // the task keeps its stopped status and the menu stays open beneath the message, leaving
    // Delete within reach.
    task->setTaskStatu(kStopped);
    presentProgress();
    auto row = rowOf(task);
    row->updateTaskStatus();
    ASSERT_TRUE(openMenu(row));
    ASSERT_TRUE(driver.tap("Reload"));
    EXPECT_NE(screenText().find("The file to upload no longer exists."), std::string::npos) << screenText();
    EXPECT_TRUE(task->checkTaskStatu(kStopped));
    EXPECT_TRUE(row->isShowingMenu());
}

TEST_F(ProgressScreen, TappingARunningRowPausesItAndARefusedStopRefreshesTheRow) {
    requestMany(kFtpDownload, 1, "d");
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    auto task = center()->downloadArray()[0];
    connector->reportStarted(task);
    connector->reportProgress(task, 0.25);
    settle();
    EXPECT_EQ(shown(rowOf(task)), "d1 | 25%");
    ASSERT_TRUE(driver.tapRow(0)) << driver.lastError();
    ASSERT_EQ(connector->cancelRequests().size(), 1u);
    // The tap only asks for a cancel. The row reads Paused once the connector has confirmed it,
    // which is why the report has to come before the next expectation.
    connector->reportCanceled(task);
    settle();
    EXPECT_EQ(shown(rowOf(task)), "d1 | Paused");
    // A second tap on the paused row does nothing.
    ASSERT_TRUE(driver.tapRow(0));
    EXPECT_EQ(connector->cancelRequests().size(), 1u);
    // A running task whose cancel is already on its way refuses the stop.
    task->setTaskStatu(kRunning | CTaskObject::kStatuCancelRequested);
    ASSERT_TRUE(driver.tapRow(0));
    EXPECT_EQ(connector->cancelRequests().size(), 1u);
    // The status was changed without telling the row, which still read Paused. The refused tap
    // sends no second cancel but redraws the row from the task, whose progress of 0.25 was kept
    // through the pause.
    EXPECT_EQ(shown(rowOf(task)), "d1 | 25%");
}

TEST_F(ProgressScreen, BulkOperations) {
    struct Case {
        uint64_t code;
        std::vector<std::string> uploadsLeft;
        // Reads as the effect of each code on uploads: 9 sets stopped and failed ones to waiting;
        // 10 asks the running one to cancel and stops the waiting one, but leaves the failed one
        // failed; 12 removes all but the running one; 44 empties the upload history and 60 both
        // histories.
        std::vector<uint64_t> statusAfter;  // of the uploads left, in order
        size_t uploadHistory, downloadHistory;
    };
    // Uploads u1 running, u2 waiting, u3 stopped, u4 failed.
    for (const Case& c :
         {Case{9, {"u1", "u2", "u3", "u4"}, {kRunning, kWaiting, kWaiting, kWaiting}, 1, 2},
          Case{10, {"u1", "u2", "u3", "u4"}, {kRunning | CTaskObject::kStatuCancelRequested, kStopped, kStopped, kFailed}, 1, 2},
          Case{12, {"u1"}, {kRunning}, 1, 2},
          Case{44, {"u1", "u2", "u3", "u4"}, {kRunning, kWaiting, kStopped, kFailed}, 0, 2},
          Case{60, {"u1", "u2", "u3", "u4"}, {kRunning, kWaiting, kStopped, kFailed}, 0, 0}}) {
        SCOPED_TRACE(c.code);
        // Every case changes tasks and histories, so each gets a new task centre. The old
        // controller is ended before the new screen is installed, so that the screen under test
        // belongs to the new centre.
        restartTaskCenter();
        owner().end<CTaskTabVarViewController>();
        installProgressScreen();
        connector->setTakesTasks(true);
        requestMany(kFtpUpload, 4, "u");
        // A copy of the list, so the four tasks stay reachable by index while their statuses are
        // written.
        auto uploadsList = center()->uploadArray();
        // Must come before the statuses are set and the operation runs. With starting still on,
        // the uploads that code 9 makes waiting could be started at once and would read running.
        center()->stopStartingTasks();
        uploadsList[1]->setTaskStatu(kWaiting);
        uploadsList[2]->setTaskStatu(kStopped);
        uploadsList[3]->setTaskStatu(kFailed);
        uploadsList[0]->setTaskStatu(kRunning);
        center()->uploadHistoryArr().push_back(std::make_shared<CHistoryObject>());
        addDownloadHistory({"a", "b"});
        presentProgress();
        progress()->CProgressMoreOperationDidSelectedOperation(c.code);
        settle();
        EXPECT_EQ(namesOf(center()->uploadArray()), c.uploadsLeft);
        for (size_t i = 0; i < c.uploadsLeft.size() && i < c.statusAfter.size(); ++i) {
            EXPECT_EQ(center()->uploadArray()[i]->taskStatu(), c.statusAfter[i]) << c.uploadsLeft[i];
        }
        // Centre, tab list and header count are checked against the same number, since removing a
        // task has to reach all three.
        EXPECT_EQ(uploads()->runningTasks().size(), c.uploadsLeft.size());
        EXPECT_EQ(uploads()->runningSectionCountLabel()->text(), std::to_string(c.uploadsLeft.size()));
        EXPECT_EQ(center()->uploadHistoryArr().size(), c.uploadHistory);
        EXPECT_EQ(center()->downloadHistoryArr().size(), c.downloadHistory);
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

// Start all right after Stop all reaches the uploads whose stop is still on
// its way: once each has stopped (or failed) it starts again, resumed or
// restarted as its service allows, and its row never reads Paused. A second
// Stop all before the stops end keeps them stopped.
TEST_F(ProgressScreen, StartAllReachesUploadsStillStopping) {
    struct Case {
        const char* what;
        std::vector<uint64_t> operations;
        uint64_t statusAfter;
        const char* shows;
    };
    for (const Case& c : {Case{"Start all", {10, 9}, kRunning, "u1 | Waiting"},
                          Case{"Start all, then Stop all", {10, 9, 10}, kStopped, "u1 | Paused"}}) {
        for (const bool failed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (failed ? ", the stop ending as a failure" : ""));
            restartTaskCenter();
            owner().end<CTaskTabVarViewController>();
            installProgressScreen();
            connector->uninstall();
            connector = FakeConnector::install({CTaskObject::kModeFTP});
            requestMany(kFtpUpload, 3, "u");
            const auto tasks = center()->uploadArray();
            // Two slots take u1 and u2, and u3 waits. Only the first two can therefore be caught
            // in the middle of stopping.
            ASSERT_EQ(startedNames(), (std::vector<std::string>{"u1", "u2"}));
            for (const auto& task : {tasks[0], tasks[1]}) connector->reportStarted(task);
            presentProgress();
            for (uint64_t operation : c.operations) {
                progress()->CProgressMoreOperationDidSelectedOperation(operation);
                settle();
            }
            // The operations run one after another with no report from the connector between them,
            // so the cancel sent by the first Stop all is still open here. Start all may not clear
            // this bit early; it can only note that the upload is to start again afterwards.
            EXPECT_TRUE(tasks[0]->checkTaskStatu(CTaskObject::kStatuCancelRequested)) << "still stopping";
            for (const auto& task : {tasks[0], tasks[1]}) {
                if (failed) connector->reportFailed(task);
                else connector->reportCanceled(task);
            }
            settle();
            // Only a task meant to stay stopped shows how its stop ended: {10, 9, 10} ending in a
            // failure gives kFailed. With {10, 9} the task starts again whether it was cancelled
            // or failed, so kRunning is expected in both runs.
            const uint64_t expected = failed && c.statusAfter == kStopped ? kFailed : c.statusAfter;
            for (const auto& task : {tasks[0], tasks[1]}) EXPECT_EQ(task->taskStatu(), expected) << task->localFileName().value_or("");
            // After a restart the task's status is already running, yet the row reads Waiting,
            // because the connector has not reported the second start.
            EXPECT_EQ(shown(rowOf(tasks[0])), failed && c.statusAfter == kStopped ? "u1 | Failed" : c.shows);
            if (c.statusAfter == kRunning) {
                // The list keeps every start, so a restarted upload appears twice. u1 and u2 take
                // back both slots ahead of u3, which goes on waiting.
                EXPECT_EQ(startedNames(), (std::vector<std::string>{"u1", "u2", "u1", "u2"}));
                EXPECT_TRUE(tasks[2]->checkTaskStatu(kWaiting));
            }
            root->dismissViewControllerAnimated(false);
            settle();
        }
    }
}

TEST_F(ProgressScreen, HistoryIsNewestFirstAndDeletingTheTopRowRemovesTheLastEntry) {
    addDownloadHistory({"old.txt", "mid.txt", "new.txt"});
    FileManager::writeAtomically(documents() + "/new.txt", "n");
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    auto table = downloads()->finishedTaskTableView();
    auto rows = rowsOf(table);
    ASSERT_EQ(rows.size(), 3u);
    // All three names are seven characters long, so the first seven characters of a row are its
    // file name.
    EXPECT_EQ(rows[0].substr(0, 7), "new.txt");
    EXPECT_NE(rows[0].find("Size: 2.0 K"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[2].substr(0, 7), "old.txt");
    EXPECT_EQ(downloads()->finishedSectionCountLabel()->text(), "3");
    // Only the entry whose file exists offers its search button.
    auto top = std::dynamic_pointer_cast<CHistoryCell>(table->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    auto last = std::dynamic_pointer_cast<CHistoryCell>(table->cellForRowAtIndexPath(NSIndexPath(0, 2)));
    EXPECT_TRUE(top->cancelButton()->isEnabled());
    EXPECT_FALSE(last->cancelButton()->isEnabled());
    EXPECT_EQ(last->cancelImageView()->image(), nullptr);

    // Row 0 of three stands for the last stored entry: 3 - 1 - 0 = 2, which is new.txt. Using the
    // row number directly as an index would delete old.txt instead.
    ASSERT_TRUE(table->swipeRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(table->pressDeleteConfirmation());
    EXPECT_EQ(historyNames(center()->downloadHistoryArr()), (std::vector<std::string>{"old.txt", "mid.txt"}));
    // The shortened history must already be saved at this point, without waiting for the table to
    // be rebuilt.
    EXPECT_EQ(historyNames(CTaskCenter::loadDownloadHistoryArray().value()),
              (std::vector<std::string>{"old.txt", "mid.txt"}));
    EXPECT_EQ(rowsOf(table).size(), 3u) << "rebuilt only after the delay";
    // Moves the run loop's clock on by the screen's own delay constant, so the test follows along
    // if that value changes.
    RunLoop::main().advanceBy(CBaseProgressViewController::kHistoryRefreshDelay);
    settle();
    rows = rowsOf(table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 7), "mid.txt");
}

TEST_F(ProgressScreen, SearchButtonPostsTheFullPathOnceTheScreenIsDismissed) {
    addDownloadHistory({"found.txt"});
    FileManager::writeAtomically(documents() + "/found.txt", "f");
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    // Serves only as an identity for adding and removing the observer; its value is not used. The
    // callback refers to local variables, so the observer is removed before they go out of scope.
    auto observer = std::make_shared<int>(0);
    std::vector<std::string> posted;
    bool presentedWhenPosted = true;
    NotificationCenter::defaultCenter().addObserver(
        observer, CBaseProgressViewController::kAutoEnterFolderNotification, [&](const Notification& n) {
            posted.push_back(*std::static_pointer_cast<std::string>(n.object));
            presentedWhenPosted = root->presentedViewController() != nullptr;
        });
    // The button has no title, so the driver finds it by the name of its image.
    ASSERT_TRUE(driver.tap("(progress_cell_search_icon)")) << driver.lastError() << screenText();
    EXPECT_TRUE(posted.empty()) << "posted only after the dismissal";
    settle();
    EXPECT_EQ(posted, std::vector<std::string>{documents() + "/found.txt"});
    EXPECT_FALSE(presentedWhenPosted);
    EXPECT_FALSE(downloads()->finishedTaskArr()) << "the history copy is dropped while hidden";
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(ProgressScreen, SectionSizesInWholePointsAndDrags) {
    requestMany(kFtpDownload, 1, "d");
    presentProgress();
    auto tab = uploads();
    auto v = tab->view();
    // A height that does not divide into whole points. The settled sections share 601 of the 601.7
    // points, as 400 + 201 or as 200 + 401, and the fraction is left over at the bottom.
    v->setFrame(Rect(0, 0, 320, 601.7));
    auto running = tab->runningSectionView();
    auto finished = tab->finishedSectionView();
    // The upload tab has no task: it opened with the finished section large.
    EXPECT_TRUE(tab->mainTableIsRuningTable());
    tab->runningViewTapped(nullptr);
    EXPECT_EQ(running->frame(), Rect(0, 0, 320, 400));
    EXPECT_EQ(finished->frame(), Rect(0, 400, 320, 201));
    // The flag is true while the finished section is the large one and false once the running
    // section has its 400 points. Go by these values when using it.
    EXPECT_FALSE(tab->mainTableIsRuningTable());
    tab->finisheViewTapped(nullptr);
    EXPECT_EQ(running->frame(), Rect(0, 0, 320, 200));
    EXPECT_EQ(finished->frame(), Rect(0, 200, 320, 401));
    // A tap on the finished header while it is large already changes nothing.
    tab->finisheViewTapped(nullptr);
    EXPECT_EQ(running->frame().height(), 200);

    auto header = tab->finishedSectionHeaderView();
    // One drag step: the finger at height y within the header, with a vertical speed of vy.
    // Negative speeds point upwards.
    auto step = [](double y, double vy) { return UIDriver::DragStep{{10, y}, {0, vy}}; };
    struct Case {
        const char* name;
        std::vector<UIDriver::DragStep> steps;
        bool runningLarge;
    };
    // The cases run on one screen without a reset, each starting from the sizes the last one left,
    // so their order matters. The first moves 20 points up at speed 60 and leaves running small.
    // The second moves only 6 down, yet that is enough to make it large. The third moves 2 and
    // then 1, ends at speed -3, and running stays large.
    for (const Case& c : {Case{"up fast", {step(5, 0), step(-15, -60)}, false},
                          Case{"down slow with a clear move", {step(5, 0), step(11, 30)}, true},
                          Case{"tiny moves keep the direction", {step(5, 0), step(7, 20), step(8, -3)}, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(driver.drag(header, c.steps)) << driver.lastError();
        EXPECT_EQ(tab->shouldChangeRunningTableToMainTable(), c.runningLarge);
        EXPECT_EQ(running->frame().height(), c.runningLarge ? 400 : 200);
        EXPECT_EQ(finished->frame().y(), running->frame().height());
        EXPECT_EQ(finished->frame().maxY(), 601);
        settle();
    }
    // During a drag the sections follow the finger within their bounds.
    tab->finisheViewTapped(nullptr);
    auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(header->gestureRecognizers().back());
    ASSERT_TRUE(pan);
    // The header moves with the drag, so a point in its own coordinates would shift under the
    // finger. Converting to window coordinates first keeps the steps fixed.
    Point origin = header->convertPointToView(Point{10, 5}, nullptr);
    pan->step(UIGestureRecognizerState::Began, origin, Point{0, 0});
    pan->step(UIGestureRecognizerState::Changed, Point{origin.x, origin.y + 1000}, Point{0, 900});
    // The finger goes 1000 points down, far past the view, and the section stops at its bound:
    // 0.66 * 601.7 + 50 = 447.122. While dragging, heights are not rounded, so the two sections
    // fill the full 601.7.
    EXPECT_DOUBLE_EQ(running->frame().height(), 0.66 * 601.7 + 50);
    EXPECT_DOUBLE_EQ(finished->frame().y() + finished->frame().height(), 601.7);
    // A cancelled drag must also settle into one of the two resting sizes. Left at 447.122, the
    // sections would keep a height that no tap or finished drag produces.
    pan->step(UIGestureRecognizerState::Cancelled, origin, Point{0, 0});
    EXPECT_EQ(running->frame().height(), 400);
}

TEST_F(ProgressScreen, OperationsMenuChoosesOneCodeAndAlwaysCloses) {
    center()->uploadHistoryArr().push_back(std::make_shared<CHistoryObject>());
    presentProgress();
    ASSERT_TRUE(driver.tap("More")) << driver.lastError();
    settle();
    auto menu = progress()->moreViewController();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->operationTypeArr(), (std::vector<uint64_t>{9, 10, 12, 44, 60}));
    EXPECT_EQ(menu->centerContentView()->layerScale().x, 1.0);
    std::string text = screenText();
    EXPECT_NE(text.find("Clear upload history"), std::string::npos) << text;
    ASSERT_TRUE(driver.tap("Clear upload history"));
    EXPECT_EQ(menu->selectBtn()->currentTitle(), "Done");
    // A second tap on the chosen row takes the choice back, so the button returns from Done to
    // Cancel and no operation is held.
    ASSERT_TRUE(driver.tap("Clear upload history"));
    EXPECT_EQ(menu->selectBtn()->currentTitle(), "Cancel");
    EXPECT_FALSE(menu->selectedOperation());
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(progress()->moreViewController());
    EXPECT_EQ(center()->uploadHistoryArr().size(), 1u) << "the button without a choice only closes";

    progress()->setSelectedIndex(1);
    ASSERT_TRUE(driver.tap("More"));
    // Each tab offers its own codes and only 60 is in both lists. Chosen from the download tab, it
    // still has to empty the upload history, which is where the single entry was put.
    EXPECT_EQ(progress()->moreViewController()->operationTypeArr(), (std::vector<uint64_t>{17, 18, 20, 52, 60}));
    ASSERT_TRUE(driver.tap("Clear all history"));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_FALSE(progress()->moreViewController());
    EXPECT_TRUE(center()->uploadHistoryArr().empty());
}

}  // namespace

namespace {

TEST_F(ProgressScreen, SavedTasksComeBackWithRowsAndARunningOneAsFailed) {
    center()->stopStartingTasks();
    requestMany(kFtpDownload, 2, "d");
    // Saved while marked as running, to stand for a program that ended in the middle of a
    // transfer. No connector works on that transfer after loading, so it has to come back as
    // failed and not as running.
    center()->downloadArray()[0]->setTaskStatu(kRunning);
    center()->saveTaskArrayToCfgFile();
    restartTaskCenter();
    owner().end<CTaskTabVarViewController>();
    installProgressScreen();
    // The new centre starts tasks again by default, so this has to come before loading; otherwise
    // the restored d2 could start and would not read Waiting. Loading follows the installation of
    // the screen, so the tab is there to receive the tasks.
    center()->stopStartingTasks();
    center()->loadTaskArrayFromCfgFiles();
    ASSERT_EQ(center()->downloadArray().size(), 2u);
    ASSERT_EQ(downloads()->runningTasks().size(), 2u);
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    EXPECT_EQ(shown(rowOf(center()->downloadArray()[0])), "d1 | Failed");
    EXPECT_EQ(shown(rowOf(center()->downloadArray()[1])), "d2 | Waiting");
}

TEST_F(ProgressScreen, TheTransferStripOpensTheProgressScreenAgainAndAgain) {
    requestMany(kFtpDownload, 1, "d");
    FakeConnector::settle();
    auto screenOnTop = std::make_shared<UIViewController>();
    auto navigation = std::make_shared<CNavigationController>(screenOnTop, 0);
    // Replaces the window with one whose root is a navigation controller, because the strip and
    // its way to the progress screen belong to that controller.
    window = std::make_shared<UIWindow>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The second round is the point of the test: the one progress controller must be free of its
    // first presentation before it can become the top of a newly presented navigation controller.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        navigation->showProgressView();
        settle();
        ASSERT_TRUE(navigation->isShowingProgressTextView());
        // The last subview lies on top of the others, so it is the one that receives the touch.
        ASSERT_TRUE(driver.tapView(navigation->progressTextView()->subviews().back())) << driver.lastError();
        settle();
        auto presented = std::dynamic_pointer_cast<CNavigationController>(navigation->presentedViewController());
        ASSERT_TRUE(presented);
        EXPECT_EQ(presented->topViewController(), progress());
        std::string text = screenText();
        EXPECT_NE(text.find("title: Transfers"), std::string::npos) << text;
        EXPECT_NE(text.find("bar button: Close"), std::string::npos) << text;
        ASSERT_TRUE(driver.tap("Close")) << driver.lastError();
        settle();
        EXPECT_FALSE(navigation->presentedViewController());
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace

namespace {

TEST_F(ProgressScreen, WhileAMenuIsOpenATouchElsewhereOnlyClosesIt) {
    center()->stopStartingTasks();
    requestMany(kFtpDownload, 2, "d");
    auto running = center()->downloadArray()[0];
    // Automatic starting is off, so the first download is started by hand. That leaves one running
    // and one waiting row side by side.
    ASSERT_TRUE(running->startTask());
    connector->reportStarted(running);
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    auto waiting = rowOf(center()->downloadArray()[1]);
    ASSERT_TRUE(openMenu(waiting));
    auto table = downloads()->runningTaskTableView();
    // Scrolling is locked while the menu is out, so the row cannot move away beneath the overlay.
    // The lock has to be lifted when the menu closes, as checked further down.
    EXPECT_FALSE(table->isScrollEnabled());
    // The running row lies under the overlay: the touch neither selects it
    // (which would pause its transfer) nor reaches anything else.
    EXPECT_FALSE(driver.tapView(rowOf(running)));
    settle();
    EXPECT_TRUE(connector->cancelRequests().empty());
    EXPECT_FALSE(waiting->isShowingMenu());
    EXPECT_FALSE(downloads()->customEditing());
    EXPECT_TRUE(table->isScrollEnabled());
    // With the menu closed the same touch pauses the running transfer.
    EXPECT_TRUE(driver.tapView(rowOf(running)));
    EXPECT_EQ(connector->cancelRequests().size(), 1u);
}

}  // namespace

namespace {

TEST_F(ProgressScreen, ASwipeToDeleteInProgressHoldsTheSearchAndTheHistoryCopy) {
    addDownloadHistory({"kept.txt", "other.txt"});
    FileManager::writeAtomically(documents() + "/kept.txt", std::string("k"));
    presentProgress();
    progress()->setSelectedIndex(1);
    settle();
    auto table = downloads()->finishedTaskTableView();
    // The history shows newest first, so kept.txt, added first, is in row 1 and other.txt in row
    // 0. The swipe below therefore brings out the delete button of other.txt.
    auto keptRow = std::dynamic_pointer_cast<CHistoryCell>(table->cellForRowAtIndexPath(NSIndexPath(0, 1)));
    ASSERT_TRUE(keptRow);
    ASSERT_TRUE(table->swipeRowAtIndexPath(NSIndexPath(0, 0)));
    auto observer = std::make_shared<int>(0);
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(
        observer, CBaseProgressViewController::kAutoEnterFolderNotification, [&](const Notification&) { ++posted; });
    // Called directly with the button of the other row, since the handler itself has to refuse
    // while a delete button is out. Neither the dismissal nor the notification may follow.
    downloads()->searchBtnTapped(*keptRow->cancelButton());
    settle();
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(root->presentedViewController());
    // Hidden with the delete button still out: the copy stays, and the
    // delete then removes the entry it showed.
    downloads()->unloadHistoryObjects();
    ASSERT_TRUE(downloads()->finishedTaskArr());
    ASSERT_TRUE(table->pressDeleteConfirmation());
    EXPECT_EQ(historyNames(center()->downloadHistoryArr()), std::vector<std::string>{"kept.txt"});
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

}  // namespace
