// The task centre's queue, scheduling and connector reports, driven through a
// scripted connector.
#include "TaskCenterFixture.h"

#include "core/CHistoryObject.h"
#include "core/CStorageSpaceManager.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/InstanceOwner.h"
#include "transfer/CFTPTask.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskFileWriter.h"
#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace quilltest {
namespace {

using Task = CTaskObject;
using Names = std::vector<std::string>;

// A mode word holds a service bit and a direction bit together, so one value tells the centre both
// which connector a task needs and which of its two lists it joins.
constexpr uint64_t kTaskCenterFTPDownload = Task::kModeFTP | Task::kModeDownload;
constexpr uint64_t kTaskCenterFTPUpload = Task::kModeFTP | Task::kModeUpload;

class CTaskCenterTest : public TaskCenterFixture {};

// Two downloads may run at once, so d1 and d2 start and d3 waits. The test then ends d1 in three
// ways and expects the same refill each time; only what happens to d1's list entry and row
// differs.
TEST_F(CTaskCenterTest, FiveDownloadsRunTwoAtATimeAndTheThirdStartsWhenOneEnds) {
    struct Case {
        const char* end;
        // The connector is a parameter because each case installs a new one; a lambda bound to the
        // fixture's earlier connector would report to the wrong object.
        std::function<void(FakeConnector&, const std::shared_ptr<Task>&)> report;
        // Only a finished task leaves the list. A failed or cancelled one keeps its entry and its
        // row, so that it can be run again.
        bool staysListed;
    };
    const Case cases[] = {
        {"finished", [](FakeConnector& c, const std::shared_ptr<Task>& t) { c.reportFinished(t); }, false},
        {"failed", [](FakeConnector& c, const std::shared_ptr<Task>& t) { c.reportFailed(t, 8); }, true},
        {"cancelled", [](FakeConnector& c, const std::shared_ptr<Task>& t) { c.reportCanceled(t); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        // The centre and the connector are both renewed, since the names and counts expected below
        // start from nothing in every case.
        restartTaskCenter();
        connector->uninstall();
        connector = FakeConnector::install({Task::kModeFTP});

        requestMany(kTaskCenterFTPDownload, 5, "d");
        auto centre = center();
        ASSERT_EQ(namesOf(centre->downloadArray()), (Names{"d1", "d2", "d3", "d4", "d5"}));
        EXPECT_EQ(startedNames(), (Names{"d1", "d2"}));
        EXPECT_EQ(centre->downloadingTaskCount(), 2u);
        EXPECT_EQ(screen->added.size(), 5u) << "every listed task has a row";
        // This copies the shared pointer, so the task stays valid for the later checks even when
        // finishing takes it out of the centre's list.
        auto first = centre->downloadArray()[0];
        EXPECT_TRUE(centre->downloadArray()[2]->checkTaskStatu(Task::kStatuWaiting));

        connector->reportStarted(first);
        FakeConnector::settle();
        c.report(*connector, first);
        FakeConnector::settle();

        // d3 has taken the slot d1 gave up, so the count is 2 again, now for d2 and d3. d4 and d5
        // still wait.
        EXPECT_EQ(startedNames(), (Names{"d1", "d2", "d3"}));
        EXPECT_EQ(centre->downloadingTaskCount(), 2u);
        // The begin and end iterators come from separate calls, which works only as long as
        // downloadArray() returns a reference to one and the same list.
        bool listed = std::find(centre->downloadArray().begin(), centre->downloadArray().end(), first) !=
                      centre->downloadArray().end();
        EXPECT_EQ(listed, c.staysListed);
        // The screen must be told exactly once that a finished task's row goes, and not at all for
        // a failed or cancelled one.
        EXPECT_EQ(std::count(screen->deleted.begin(), screen->deleted.end(), first), c.staysListed ? 0 : 1);
    }
}

TEST_F(CTaskCenterTest, UploadAndDownloadLimitsAreSeparate) {
    requestMany(kTaskCenterFTPDownload, 1, "d");
    requestMany(kTaskCenterFTPUpload, 3, "u");
    auto centre = center();
    // One download and two uploads make three running tasks, so the limit of two applies to each
    // direction and not to the sum.
    EXPECT_EQ(startedNames(), (Names{"d1", "u1", "u2"}));
    EXPECT_EQ(centre->downloadingTaskCount(), 1u);
    EXPECT_EQ(centre->uploadingTaskCount(), 2u);
    EXPECT_TRUE(centre->uploadArray()[2]->checkTaskStatu(Task::kStatuWaiting))
        << "a third upload waits although only one download runs";

    // The download list is now d1, e1, e2. e1 fills the second slot, and e2 at index 2 waits.
    requestMany(kTaskCenterFTPDownload, 2, "e");
    EXPECT_EQ(startedNames(), (Names{"d1", "u1", "u2", "e1"})) << "the download slot was free";
    EXPECT_EQ(centre->downloadingTaskCount(), 2u);
    EXPECT_TRUE(centre->downloadArray()[2]->checkTaskStatu(Task::kStatuWaiting));
}

TEST_F(CTaskCenterTest, StoppedTasksArePassedOverAndWaitingOnesStartInListOrder) {
    requestMany(kTaskCenterFTPDownload, 4, "d");
    auto centre = center();
    // This is a copy of the list, so list[2] still means d3 after d1 has finished and left the
    // centre's own list.
    auto list = centre->downloadArray();
    // The user stops the third before it ran.
    list[2]->removeTaskStatu(Task::kStatuWaiting);
    // Status values are separate bits, so the waiting bit has to be taken off as well; adding the
    // stopped bit alone would leave the task both waiting and stopped.
    list[2]->addTaskStatu(Task::kStatuStopped);

    connector->reportStarted(list[0]);
    connector->reportFinished(list[0]);
    FakeConnector::settle();
    // d1's slot goes past the stopped d3 to d4, the next one in the list that waits.
    EXPECT_EQ(startedNames(), (Names{"d1", "d2", "d4"}));
    EXPECT_TRUE(list[2]->checkTaskStatu(Task::kStatuStopped));

    // Resumed, it waits for the next free slot.
    ASSERT_TRUE(list[2]->resumeTask());
    // d2 and d4 hold both slots, so this refresh finds no room and d3 goes on waiting.
    centre->refreshTaskQueue();
    EXPECT_EQ(startedNames(), (Names{"d1", "d2", "d4"}));
    connector->reportStarted(list[1]);
    connector->reportFailed(list[1]);
    FakeConnector::settle();
    // Once d2 fails, d3 starts after d4 although it stands before it in the list: its place there
    // counts only from the moment it waits again.
    EXPECT_EQ(startedNames(), (Names{"d1", "d2", "d4", "d3"}));
}

TEST_F(CTaskCenterTest, RefusedCloudStartStaysWaitingUncountedAndIsTriedAgain) {
    // The connector turns down every start from here on, so the request lists its task but cannot
    // run it.
    connector->setTakesTasks(false);
    requestMany(Task::kModeDropbox | Task::kModeDownload, 1, "box");
    auto centre = center();
    auto task = centre->downloadArray().at(0);
    // A refused start must leave no trace: the task keeps its waiting state and takes no slot,
    // otherwise it would block others without ever reporting an end.
    EXPECT_TRUE(task->checkTaskStatu(Task::kStatuWaiting));
    EXPECT_FALSE(task->checkTaskStatu(Task::kStatuRunning));
    EXPECT_EQ(centre->downloadingTaskCount(), 0u);

    connector->setTakesTasks(true);
    // A refused task has no run whose end could trigger another attempt, so the queue is refreshed
    // by hand here.
    centre->refreshTaskQueue();
    EXPECT_TRUE(task->checkTaskStatu(Task::kStatuRunning));
    EXPECT_EQ(centre->downloadingTaskCount(), 1u);
}

TEST_F(CTaskCenterTest, RequestFillsEachServiceTaskAndClearsItself) {
    auto centre = center();
    // For a download the record's folder is the remote one, and the local folder comes from the
    // centre's target. The size of 77 is carried over from the record unchanged.
    request(Task::kModeSFTP | Task::kModeDownload, {record("a.txt", "/remote/dir", 77)});
    auto sftp = centre->downloadArray().at(0);
    EXPECT_EQ(sftp->archiveClassName(), "CSFTPTask");
    EXPECT_EQ(sftp->localFileName(), "a.txt");
    EXPECT_EQ(sftp->localFilePath(), documents());
    EXPECT_EQ(sftp->totalSize(), 77u);
    EXPECT_TRUE(sftp->startTime().has_value());
    EXPECT_EQ(sftp->taskMode(), Task::kModeSFTP | Task::kModeDownload);

    // For an upload the roles are reversed: the record's folder is the local one and the remote
    // folder is the request's target, "/incoming".
    request(kTaskCenterFTPUpload, {record("b.txt", documents(), 5, CFileObject::kFlagFile | CFileObject::kFlagExportCopy)});
    auto ftp = std::dynamic_pointer_cast<CFTPTask>(centre->uploadArray().at(0));
    ASSERT_TRUE(ftp);
    EXPECT_EQ(ftp->remoteFileName(), "b.txt");
    EXPECT_EQ(ftp->remoteFilePath(), "/incoming");
    EXPECT_EQ(ftp->localFilePath(), documents());
    EXPECT_TRUE(ftp->hostObject());
    // The export copy flag on the record becomes a mark on the task that its local file is a
    // temporary copy, to be deleted along with the task.
    EXPECT_TRUE(ftp->hasUploadTempFile());

    // SMB has no transport, and website tasks are never made from queued files.
    for (uint64_t service : {Task::kModeSMB, Task::kModeWebsite, uint64_t(0)}) {
        // None of these services yields a task, so the list still holds just the SFTP download
        // from above. The last value, 0, names no service at all.
        request(service | Task::kModeDownload, {record("c.txt", "/x")});
    }
    EXPECT_EQ(centre->downloadArray().size(), 1u);
    // The queued files, mode, host and target paths belong to one request only. Values left behind
    // would leak into the next request, and this must hold after a request that made no task too.
    EXPECT_EQ(centre->countFileQueue(), 0);
    EXPECT_EQ(centre->taskMode(), 0u);
    EXPECT_FALSE(centre->hostObject());
    EXPECT_FALSE(centre->targetLocalPath());
    EXPECT_FALSE(centre->targetRemotePath());
}

TEST_F(CTaskCenterTest, HostileRemoteNameCannotPlaceADownloadOutsideItsFolder) {
    request(kTaskCenterFTPDownload, {record("../../evil.sh", "/pub")});
    auto task = center()->downloadArray().at(0);
    // Only the last component of the remote name is used, so "../../evil.sh" becomes "evil.sh" and
    // the folder remains the one the request chose.
    EXPECT_EQ(task->localFileName(), "evil.sh");
    EXPECT_EQ(task->localFilePath(), documents());
}

TEST_F(CTaskCenterTest, SingleConnectionChainsFTPFamilyFilesOnly) {
    // With this setting on, FTP and FTPS files of one request are linked into a single list entry.
    // It is set once because it outlasts the restarts in the loop.
    setSingleTransfer(true);
    struct Case {
        uint64_t service;
        size_t listed;
    };
    // Three files give one entry where the service chains and three where it does not, with one
    // row for each entry.
    for (const Case& c : {Case{Task::kModeFTP, 1}, Case{Task::kModeFTPS, 1}, Case{Task::kModeSFTP, 3},
                          Case{Task::kModeDropbox, 3}}) {
        SCOPED_TRACE(c.service);
        restartTaskCenter();
        requestMany(c.service | Task::kModeDownload, 3, "f");
        EXPECT_EQ(center()->downloadArray().size(), c.listed);
        EXPECT_EQ(screen->added.size(), c.listed);
    }
}

// A chain is saved as one nested record; a longer queue than one record can
// hold becomes several chains, each saved whole and read back with every
// part, the files in the order they were asked for.
TEST_F(CTaskCenterTest, AQueueTooLongForOneChainBecomesSeveralThatAreSaved) {
    setSingleTransfer(true);
    // Two full chains and one file over give chains of 500, 500 and 1 with the present limit, so
    // both the full and the shortest chain are covered.
    const int count = static_cast<int>(2 * CTaskCenter::kMaxChainParts + 1);
    requestMany(kTaskCenterFTPDownload, count, "f");
    const auto heads = center()->downloadArray();
    ASSERT_EQ(heads.size(), 3u);
    // The first chain's file is written at once, the others' by the worker.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            return std::all_of(heads.begin(), heads.end(), [](const auto& head) {
                return platform::FileManager::fileExistsAtPath(Task::taskCfgFolderPath() + "/" +
                                                               head->taskGUUID().value_or(""));
            });
        },
        30));
    // The number runs on across all chains instead of starting again for each, so a part that is
    // lost, repeated or out of order at a chain's edge shows up as well.
    int expected = 1;
    for (const auto& head : heads) {
        auto saved = std::dynamic_pointer_cast<CFTPTask>(
            Task::taskObjectWithFile(Task::taskCfgFolderPath() + "/" + head->taskGUUID().value_or("")));
        ASSERT_TRUE(saved) << "chain starting at f" << expected << " was not saved";
        size_t parts = 0;
        // The walk uses the chain read back from disk, not the one in memory, so it proves that
        // the nested record kept its links.
        for (auto part = saved; part; part = part->nextTask(), ++expected, ++parts)
            ASSERT_EQ(part->remoteFileName(), "f" + std::to_string(expected));
        EXPECT_LE(parts, CTaskCenter::kMaxChainParts);
    }
    // The counter ends one past the last file, 1002 for 1001 files; a smaller value would mean
    // that parts at the very end are missing.
    EXPECT_EQ(expected, count + 1);
}

// The chains made from one request run one after another, as one chain over
// one connection would (a server may allow one session per address), also
// after a restart, and also when the later chains are made again from the
// request's record (their files were not written before the end); another
// request's chain takes the free slot beside them.
TEST_F(CTaskCenterTest, ChainsOfOneRequestRunOneAfterAnother) {
    setSingleTransfer(true);
    const int count = static_cast<int>(2 * CTaskCenter::kMaxChainParts + 1);
    // The rule that one request's chains take turns has to survive each of these ways in which the
    // chains can come into the list.
    enum class Start { asQueued, afterARestart, madeAgainFromTheRecord };
    // Until the worker has written the files of a request's later chains,
    // they wait.
    auto waitForTheirFiles = [] {
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [] {
                // A name with a leading dot marks a request whose later chains are not all on disk
                // yet. The listing has to include such names, or the wait would end at once; a
                // listing that fails counts as not done.
                auto names = platform::FileManager::contentsOfDirectory(Task::taskCfgFolderPath(), true);
                return names && std::none_of(names->begin(), names->end(),
                                             [](const std::string& name) { return name.front() == '.'; });
            },
            30));
        FakeConnector::settle();
    };
    for (const Start start : {Start::asQueued, Start::afterARestart, Start::madeAgainFromTheRecord}) {
        SCOPED_TRACE(start == Start::asQueued ? "as queued" : start == Start::afterARestart ? "after a restart"
                                                                                             : "made again");
        restartTaskCenter();
        // The writer is ended too, so that a case does not begin with one that an earlier case
        // left stopped or busy.
        owner().end<TaskFileWriter>();
        connector->uninstall();
        connector = FakeConnector::install({Task::kModeFTP});
        // Queued (and, for a restart, the application ended before any
        // started, and read them back).
        if (start != Start::asQueued) center()->stopStartingTasks();
        if (start == Start::madeAgainFromTheRecord) {
            // The writer is created and then stopped before the request, so the later chains'
            // files are never written and only the request's record can bring them back.
            platform::InstanceOwner::shared<TaskFileWriter>();
            TaskFileWriter::stop();
        }
        requestMany(kTaskCenterFTPUpload, count, "f");
        requestMany(kTaskCenterFTPUpload, 2, "other");
        // With the writer stopped the record would never go away, and this wait would run into its
        // limit and fail.
        if (start != Start::madeAgainFromTheRecord) waitForTheirFiles();
        if (start != Start::asQueued) {
            restartTaskCenter();
            // The old writer has to be gone before loading, because chains made again from the
            // record need a working one to write their files.
            owner().end<TaskFileWriter>();
            loadSavedTasks();
            waitForTheirFiles();
        }
        const auto chains = center()->uploadArray();
        // The heads f1, f501 and f1001 show where the 1001 files were cut. The two files of the
        // other request fit into one chain, listed as other1.
        ASSERT_EQ(namesOf(chains), (Names{"f1", "f501", "f1001", "other1"}));
        EXPECT_EQ(startedNames(), (Names{"f1", "other1"}));

        // Each end of a chain's run, however it ends, lets the next one run.
        connector->reportStarted(chains[0]);
        FakeConnector::settle();
        connector->reportFailed(chains[0]);
        FakeConnector::settle();
        EXPECT_EQ(startedNames(), (Names{"f1", "other1", "f501"}));
        // other1 belongs to another request, so its end opens a slot but gives no turn to f1001,
        // which has to wait for f501.
        connector->reportFinished(chains[3]);
        FakeConnector::settle();
        EXPECT_EQ(startedNames(), (Names{"f1", "other1", "f501"})) << "a free slot is not for a chain of the request";
        // The first one, reloaded, waits for the one that runs.
        ASSERT_TRUE(chains[0]->reloadTask());
        center()->refreshTaskQueue();
        EXPECT_EQ(startedNames(), (Names{"f1", "other1", "f501"}));
        // When f501 ends, both f1 and f1001 wait. f1 stands first in the list, so it gets the
        // turn.
        connector->reportCanceled(chains[1]);
        FakeConnector::settle();
        EXPECT_EQ(startedNames(), (Names{"f1", "other1", "f501", "f1"}));
        // Failed tasks stay listed, so reporting failures does not shorten the list this loop
        // walks.
        for (const auto& task : center()->uploadArray()) {
            if (task->checkTaskStatu(Task::kStatuRunning)) connector->reportFailed(task);
        }
        FakeConnector::settle();
        // The loop walks a copy, because removeTaskObject takes entries out of the centre's own
        // list.
        for (const auto& task : CTaskCenter::TaskList(center()->uploadArray())) center()->removeTaskObject(task);
        FakeConnector::settle();
    }
    setSingleTransfer(false);
}

TEST_F(CTaskCenterTest, ChainOfThreeGivesOneRowThreeHistoryEntriesAndOneKeepAwakeHold) {
    setSingleTransfer(true);
    requestMany(kTaskCenterFTPDownload, 3, "part");
    auto centre = center();
    ASSERT_EQ(centre->downloadArray().size(), 1u);
    auto head = std::dynamic_pointer_cast<CFTPTask>(centre->downloadArray()[0]);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->checkTaskMode(Task::kModeChainPart));
    ASSERT_TRUE(head->nextTask());
    ASSERT_TRUE(head->nextTask()->nextTask());
    EXPECT_FALSE(head->nextTask()->nextTask()->nextTask());
    ASSERT_EQ(screen->added.size(), 1u);
    // The row is kept here, since the screen is told to delete it when the chain ends and its
    // names are checked after that.
    auto row = screen->rowOf(head);
    ASSERT_TRUE(row);
    // Only the growth of the history is checked, so entries that were there before do not matter.
    const size_t historyBefore = centre->downloadHistoryArr().size();

    connector->reportStarted(head);
    FakeConnector::settle();
    EXPECT_EQ(keepAwakeCount(), 1);
    // Reports for later parts still carry the head, which stands for the whole chain in the list.
    // One part ending therefore frees neither the slot nor the hold.
    connector->reportChainPartFinishedAndNextStarted(head);
    FakeConnector::settle();
    EXPECT_EQ(centre->downloadArray().size(), 1u) << "the chain stays listed until its last part";
    EXPECT_EQ(centre->downloadingTaskCount(), 1u);
    connector->reportChainPartFinishedAndNextStarted(head);
    FakeConnector::settle();
    EXPECT_EQ(keepAwakeCount(), 1) << "the later parts take no hold of their own";
    EXPECT_TRUE(screen->deleted.empty());

    // The last part ends with an ordinary finish, and only this one removes the entry, frees the
    // slot and the hold and deletes the row.
    connector->reportFinished(head);
    FakeConnector::settle();
    EXPECT_TRUE(centre->downloadArray().empty());
    EXPECT_EQ(centre->downloadingTaskCount(), 0u);
    EXPECT_EQ(keepAwakeCount(), 0);
    EXPECT_EQ(screen->deleted.size(), 1u);
    EXPECT_EQ(row->names, (std::vector<std::optional<std::string>>{"part1", "part2", "part3"}))
        << "the row names the part that runs";
    auto& history = centre->downloadHistoryArr();
    // Each part leaves its own history entry, in the order of transfer, although the chain had a
    // single row.
    ASSERT_EQ(history.size(), historyBefore + 3);
    EXPECT_EQ(history[historyBefore]->stringFileName(), "part1");
    EXPECT_EQ(history[historyBefore + 2]->stringFileName(), "part3");
}

TEST_F(CTaskCenterTest, LowFreeSpaceCancelsTheRunningDownloadAndTheNextOneStarts) {
    requestMany(kTaskCenterFTPDownload, 3, "d");
    requestMany(kTaskCenterFTPUpload, 1, "u");
    auto centre = center();
    auto list = centre->downloadArray();
    auto upload = centre->uploadArray().at(0);
    connector->reportStarted(list[0]);
    connector->reportStarted(upload);
    FakeConnector::settle();

    // One below the minimum is the smallest shortage that has to trigger the cancel.
    setFreeSpace(CStorageSpaceManager::kMinimumFreeSpace - 1);
    connector->reportProgress(upload, 0.5);
    EXPECT_TRUE(connector->cancelRequests().empty()) << "uploads write nothing locally";
    connector->reportProgress(list[0], 0.25);
    // The centre only asks for the cancel at this point. The task goes on running, and its slot
    // stays taken, until the connector reports the end below.
    ASSERT_EQ(connector->cancelRequests().size(), 1u);
    EXPECT_EQ(connector->cancelRequests()[0], list[0]);
    EXPECT_EQ(screen->rowOf(list[0])->progresses.back(), 0.25);

    connector->reportCanceled(list[0]);
    FakeConnector::settle();
    EXPECT_TRUE(list[0]->checkTaskStatu(Task::kStatuStopped));
    EXPECT_FALSE(list[0]->checkTaskStatu(Task::kStatuFailed)) << "stopped, not failed: it can be resumed";
    EXPECT_EQ(screen->rowOf(list[0])->canceledMarks, 1);
    // Starting does not look at free space, so d3 takes the slot although space is still short;
    // the check comes with its first progress report.
    EXPECT_EQ(startedNames(), (Names{"d1", "d2", "u1", "d3"}));
    EXPECT_EQ(centre->downloadingTaskCount(), 2u);

    // The next one is cancelled at its first progress while space stays short.
    connector->reportStarted(list[2]);
    connector->reportProgress(list[2], 0.01);
    EXPECT_EQ(connector->cancelRequests().back(), list[2]);
}

TEST_F(CTaskCenterTest, KeepAwakeHoldIsReleasedOnlyByARunThatTookOne) {
    requestMany(kTaskCenterFTPDownload, 2, "d");
    auto list = center()->downloadArray();
    // The hold is taken when the connector reports the start, not when the centre hands the task
    // over. list[1] was handed over too but has no hold yet.
    connector->reportStarted(list[0]);
    FakeConnector::settle();
    ASSERT_EQ(keepAwakeCount(), 1);

    // The second fails before it began (its host name did not resolve).
    connector->reportFailedBeforeStart(list[1], TaskErrorCode::kNameLookup);
    FakeConnector::settle();
    EXPECT_EQ(keepAwakeCount(), 1) << "the running transfer still keeps the device awake";
    EXPECT_EQ(list[1]->errorCode(), TaskErrorCode::kNameLookup);
    EXPECT_EQ(screen->rowOf(list[1])->failedMarks, 1);

    connector->reportFailed(list[0]);
    FakeConnector::settle();
    EXPECT_EQ(keepAwakeCount(), 0);
}

TEST_F(CTaskCenterTest, CountersNeverGoBelowZero) {
    requestMany(kTaskCenterFTPDownload, 1, "d");
    auto centre = center();
    auto task = centre->downloadArray().at(0);
    connector->reportFailed(task);
    FakeConnector::settle();
    ASSERT_EQ(centre->downloadingTaskCount(), 0u);
    // The task has already been counted out. A second or late end for it must not subtract again,
    // or the count would no longer match the tasks that run.
    centre->taskDidFailed(task);
    centre->taskDidCanceled(task);
    EXPECT_EQ(centre->downloadingTaskCount(), 0u);
    EXPECT_FALSE(centre->hasRunningTask());
}

TEST_F(CTaskCenterTest, GlobalProgressAveragesRunningTasksOnlyWhileNoneWaits) {
    requestMany(kTaskCenterFTPDownload, 2, "d");
    auto centre = center();
    auto list = centre->downloadArray();
    list[0]->setTaskProgress(0.5);
    list[1]->setTaskProgress(0.25);
    int64_t running = 0, total = 0;
    // The start value lies outside the possible range, so the check also proves that the call
    // writes the result.
    float progress = -1;
    centre->getTransferringTaskCountTotalTaskCountInRunProgressProgress(running, total, progress);
    EXPECT_EQ(running, 2);
    EXPECT_EQ(total, 2);
    // The mean of 0.5 and 0.25 is 0.375.
    EXPECT_FLOAT_EQ(progress, 0.375f);
    EXPECT_TRUE(centre->hasRunningTask());

    requestMany(kTaskCenterFTPDownload, 1, "e");
    centre->getTransferringTaskCountTotalTaskCountInRunProgressProgress(running, total, progress);
    // With e1 waiting, the overall progress is given as 0 although two tasks run with progress of
    // their own.
    EXPECT_EQ(running, 2);
    EXPECT_EQ(total, 3);
    EXPECT_FLOAT_EQ(progress, 0.0f);

    int64_t current = 0, listLength = 0;
    list[0]->removeTaskStatu(Task::kStatuRunning);
    list[0]->addTaskStatu(Task::kStatuStopped);
    centre->getCurrentDownloadingCountTotalDownloadCount(current, listLength);
    // The current count takes in d2, which runs, and e1, which waits; the stopped d1 counts only
    // towards the length of the list.
    EXPECT_EQ(current, 2);
    EXPECT_EQ(listLength, 3);
}

TEST_F(CTaskCenterTest, HasTaskWithModeTypeStatusMatchesAnyStateWithoutAStatusMask) {
    connector->setTakesTasks(false);
    requestMany(Task::kModeBox | Task::kModeUpload, 1, "b");
    auto centre = center();
    // The upload was refused and is only waiting, yet a status mask of 0 finds it. The mode has to
    // match in any case, as the Dropbox query shows.
    EXPECT_TRUE(centre->hasTaskWithModeTypeStatus(Task::kModeBox, 0));
    EXPECT_FALSE(centre->hasTaskWithModeTypeStatus(Task::kModeBox, Task::kStatuRunning));
    EXPECT_FALSE(centre->hasTaskWithModeTypeStatus(Task::kModeDropbox, 0));
    connector->setTakesTasks(true);
    centre->refreshTaskQueue();
    EXPECT_TRUE(centre->hasTaskWithModeTypeStatus(Task::kModeBox, Task::kStatuRunning));
}

TEST_F(CTaskCenterTest, ExportCopyOfAnUploadGoesWhenItFinishesOrIsRemoved) {
    // Each export copy lies in a folder of its own inside this pool, so the two uploads can be
    // checked independently.
    const std::string pool = caches() + "/photoAndMusic";
    for (const char* folder : {"song1", "song2"}) {
        ASSERT_TRUE(platform::FileManager::createDirectory(pool + "/" + folder));
        ASSERT_TRUE(platform::FileManager::writeAtomically(pool + "/" + folder + "/" + folder + ".m4a", "x"));
    }
    const uint64_t copyFlags = CFileObject::kFlagFile | CFileObject::kFlagExportCopy;
    request(kTaskCenterFTPUpload, {record("song1.m4a", pool + "/song1", 1, copyFlags)});
    request(kTaskCenterFTPUpload, {record("song2.m4a", pool + "/song2", 1, copyFlags)});
    auto centre = center();
    auto list = centre->uploadArray();
    ASSERT_EQ(list.size(), 2u);

    connector->reportStarted(list[0]);
    connector->reportFinished(list[0]);
    FakeConnector::settle();
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(pool + "/song1/song1.m4a"));

    connector->reportStarted(list[1]);
    connector->reportCanceled(list[1]);
    FakeConnector::settle();
    // A cancelled upload can be resumed and would then need its source, so the copy goes only when
    // the task itself is removed.
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(pool + "/song2/song2.m4a")) << "a stopped upload keeps it";
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(list[1]->stringTaskFilePathWithName().value()));
    centre->removeTaskObject(list[1]);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(pool + "/song2/song2.m4a"));
    EXPECT_TRUE(centre->uploadArray().empty());
    // Removing the task also deletes its saved file; if that stayed, the task would come back at
    // the next load.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(Task::taskCfgFolderPath() + "/" + *list[1]->taskGUUID()));
}

// While the application ends, a run that fails frees its slot for nobody,
// and a new request lists its tasks without starting them.
TEST_F(CTaskCenterTest, OnceStartingIsStoppedNoTaskStarts) {
    requestMany(kTaskCenterFTPDownload, 3, "d");
    auto centre = center();
    ASSERT_EQ(startedNames(), (Names{"d1", "d2"}));
    centre->stopStartingTasks();
    EXPECT_TRUE(centre->isStartingStopped());

    auto first = centre->downloadArray()[0];
    connector->reportStarted(first);
    FakeConnector::settle();
    // The failure is still recorded in full, and only the refill is held back: d3 goes on waiting
    // although a slot is free.
    connector->reportFailed(first, 501);
    FakeConnector::settle();
    requestMany(kTaskCenterFTPUpload, 1, "u");

    EXPECT_EQ(startedNames(), (Names{"d1", "d2"}));
    EXPECT_TRUE(centre->downloadArray()[2]->checkTaskStatu(Task::kStatuWaiting));
    EXPECT_EQ(centre->uploadArray().size(), 1u);
    EXPECT_TRUE(centre->uploadArray()[0]->checkTaskStatu(Task::kStatuWaiting));
    EXPECT_TRUE(first->checkTaskStatu(Task::kStatuFailed));
}

TEST_F(CTaskCenterTest, CallsOffTheMainThreadAreRefused) {
    // The threadsafe style runs the test again in a fresh process, which a death test needs when
    // its statement starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child first makes its current thread the main one, so the call from the second thread is
    // certain to be off it. The expected text ties the death to this check and not to some other
    // crash.
    EXPECT_DEATH(
        {
            platform::RunLoop::main().bindToCurrentThread();
            std::thread([] { CTaskCenter::sharedTaskCenter()->refreshTaskQueue(); }).join();
        },
        "off the main thread");
}

}  // namespace
}  // namespace quilltest
