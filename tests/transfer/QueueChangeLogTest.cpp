// The queue's change log: a stop, start or deletion the console answered is
// kept across any end for every task, also one whose own file a request's
// record has not written yet; a log cut short at any byte reads up to its
// last whole change; a later save of a task never loses to an older entry.
#include "TaskCenterFixture.h"

#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/RunLoop.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/QueueChangeLog.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace quilltest {
namespace {

using Task = CTaskObject;
using Log = QueueChangeLog;
using Names = std::vector<std::string>;
using platform::FileManager;

constexpr uint64_t kFTPUpload = Task::kModeFTP | Task::kModeUpload;
constexpr uint64_t kFTPDownload = Task::kModeFTP | Task::kModeDownload;

class QueueChangeLogTest : public TaskCenterFixture {
protected:
    static std::string logPath() { return Task::taskCfgFolderPath() + "/" + Log::kFileName; }
    static std::vector<uint8_t> logBytes() {
        return FileManager::readFile(logPath()).value_or(std::vector<uint8_t>{});
    }
    // A start of the application: a fresh task centre, record writer and
    // change log, the saved tasks read back.
    void start(bool writerRuns, bool logWorkerRuns) {
        restartTaskCenter();
        owner().end<TaskFileWriter>();
        owner().end<Log>();
        platform::InstanceOwner::shared<TaskFileWriter>();
        if (!writerRuns) TaskFileWriter::stop();
        Log::shared();
        if (!logWorkerRuns) Log::stop();
        loadSavedTasks();
    }
    // What Stop all does on the progress screen.
    void stopAll(const CTaskCenter::TaskList& tasks) {
        CTaskCenter::TaskList changed;
        for (const auto& task : tasks) {
            if (task->checkTaskStatu(Task::kStatuWaiting)) {
                task->removeTaskStatu(Task::kStatuWaiting);
                task->addTaskStatu(Task::kStatuStopped);
                changed.push_back(task);
            } else if (task->cancelTask()) {
                changed.push_back(task);
            }
        }
        center()->keepTaskChanges(changed);
    }
    size_t taskFileCount() const {
        auto names = FileManager::contentsOfDirectory(Task::taskCfgFolderPath(), true).value_or(Names{});
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.front() != '.'; });
    }
};

// A request of 300 uploads whose record writer is stopped (the first files
// written, the rest held by the record), changed at once: Stop all and a
// delete of the last row, or a Clear of every row not running. Then the way
// out (a save of the lists) or a kill (nothing more written), with the log's
// worker stopped or done: the next start shows the queue as the console
// did, every row stopped, nothing deleted back, nothing started by itself.
TEST_F(QueueChangeLogTest, StopsAndDeletesOfHeldTasksAreKeptAcrossAnyEnd) {
    struct Case {
        const char* change;
        bool wayOut;
        bool logWorkerRuns;
    };
    for (const Case& c : {Case{"stop all, delete last", true, false}, Case{"stop all, delete last", false, false},
                          Case{"stop all, delete last", false, true}, Case{"clear", true, false},
                          Case{"clear", false, false}, Case{"clear", false, true}}) {
        SCOPED_TRACE(std::string(c.change) + (c.wayOut ? ", way out" : ", kill") +
                     (c.logWorkerRuns ? ", log written out" : ", log worker stopped"));
        FileManager::removeItem(Task::taskCfgFolderPath());
        start(false, c.logWorkerRuns);
        requestMany(kFTPUpload, 300, "u");
        const auto tasks = center()->uploadArray();
        ASSERT_EQ(tasks.size(), 300u);
        const size_t filesBefore = taskFileCount();
        ASSERT_EQ(filesBefore, CTaskCenter::kPartsWrittenAtOnce);
        CTaskCenter::TaskList running;
        for (const auto& task : tasks) {
            if (task->checkTaskStatu(Task::kStatuRunning)) running.push_back(task);
        }
        const bool clear = std::string(c.change) == "clear";
        if (clear) {
            CTaskCenter::TaskList cleared;
            for (const auto& task : tasks) {
                if (!task->checkTaskStatu(Task::kStatuRunning)) cleared.push_back(task);
            }
            center()->removeTaskObjects(cleared);
            ASSERT_EQ(center()->uploadArray().size(), running.size());
        } else {
            stopAll(tasks);
            center()->removeTaskObject(tasks.back());
        }
        if (c.logWorkerRuns) {
            // The worker writes the changed files and empties the log but
            // for the deletions the record still holds.
            EXPECT_TRUE(platform::RunLoop::main().runUntil(
                [&] {
                    const auto bytes = logBytes();
                    return bytes.size() <= Log::kHeaderBytes + (clear ? 236u : 1u) * Log::kEntryBytes;
                },
                30));
            const auto entries = Log::decode(logBytes());
            for (const auto& entry : entries) EXPECT_TRUE(entry.change.deleted);
        }
        if (c.wayOut) {
            center()->saveTaskArrayToCfgFile();
            // The log holds the change: the way out writes no file of it.
            if (!c.logWorkerRuns) EXPECT_LE(taskFileCount(), filesBefore);
        }
        const auto startedBefore = startedNames().size();

        start(false, false);
        const auto listed = center()->uploadArray();
        const auto names = namesOf(listed);
        if (clear) {
            EXPECT_EQ(listed.size(), running.size()) << "cleared tasks came back";
        } else {
            EXPECT_EQ(listed.size(), 299u);
            EXPECT_EQ(std::count(names.begin(), names.end(), "u300"), 0) << "the deleted task came back";
        }
        // (The rows a Clear leaves ran on, and come back as their files say.)
        if (!clear) {
            for (const auto& task : listed) {
                EXPECT_TRUE(task->checkTaskStatu(Task::kStatuStopped)) << *task->localFileName() << " " << task->taskStatu();
                EXPECT_FALSE(task->checkTaskStatu(Task::kStatuWaiting | Task::kStatuRunning)) << *task->localFileName();
            }
            EXPECT_EQ(startedNames().size(), startedBefore) << "a stopped task started by itself";
        }
        FakeConnector::settle();
    }
}

// The log holds a task's later state too: a task started again (Start all)
// that then ran and failed comes back failed, not waiting, after a kill.
TEST_F(QueueChangeLogTest, ARunsSaveAfterALoggedChangeIsNotUndoneByTheLog) {
    start(true, false);
    requestMany(kFTPDownload, static_cast<int>(CTaskCenter::kLoggedFrom) + 6, "d");
    const auto tasks = center()->downloadArray();
    FakeConnector::settle();
    stopAll(tasks);
    for (const auto& task : tasks) {
        if (task->checkTaskStatu(Task::kStatuRunning)) connector->reportCanceled(task);
    }
    FakeConnector::settle();
    for (const auto& task : tasks) ASSERT_TRUE(task->resumeTask()) << *task->localFileName();
    center()->keepTaskChanges(tasks);
    center()->refreshTaskQueue();
    ASSERT_TRUE(tasks[0]->checkTaskStatu(Task::kStatuRunning));
    connector->reportStarted(tasks[0]);
    connector->reportFailed(tasks[0], TaskErrorCode::kDownloadFailed);
    FakeConnector::settle();
    ASSERT_TRUE(tasks[0]->checkTaskStatu(Task::kStatuFailed));

    // What a start after a kill reads: the record writer ends between two
    // files, as a kill leaves it (read while it still wrote, a record could
    // be read as its writer removes it).
    TaskFileWriter::stop();
    owner().end<TaskFileWriter>();  // waits for the file under way
    auto queue = TaskFileReader::readQueue(*Task::taskCfgFolder(), [](const auto&) { return true; });
    ASSERT_EQ(queue.tasks.size(), tasks.size());
    EXPECT_EQ(queue.tasks[0]->taskStatu(), Task::kStatuFailed | Task::kStatuStopped);
    EXPECT_TRUE(queue.tasks[2]->checkTaskStatu(Task::kStatuWaiting));
    EXPECT_TRUE(queue.tasks[2]->checkTaskMode(Task::kModeResume));
    FakeConnector::settle();
}

// A log cut at any byte of its last change (a kill while it was appended)
// reads the changes before it, and the next change follows them and reads.
TEST_F(QueueChangeLogTest, ALogCutShortAtAnyByteReadsUpToItsLastWholeChange) {
    auto entry = [](bool deleted, uint64_t status) {
        Log::Entry e;
        e.guid = platform::TextUtils::newGUID();
        e.change.deleted = deleted;
        e.change.status = status;
        return e;
    };
    const std::vector<Log::Entry> first{entry(false, Task::kStatuStopped), entry(true, 0)};
    const std::vector<Log::Entry> second{entry(false, Task::kStatuWaiting), entry(false, Task::kStatuStopped)};
    auto whole = Log::encode(first);
    const size_t firstBytes = whole.size();
    const auto more = Log::encode(second);
    whole.insert(whole.end(), more.begin(), more.end());
    auto folder = Task::taskCfgFolder();
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(kFTPUpload);
    task->setTaskGUUID(platform::TextUtils::newGUID());
    task->setTaskStatu(Task::kStatuStopped);
    for (size_t cut = firstBytes; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        owner().end<Log>();
        ASSERT_TRUE(folder->writeAtomically(Log::kFileName, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
        auto changes = Log::read(*folder);
        const size_t expected = cut == whole.size() ? 4 : 2;
        ASSERT_EQ(changes.size(), expected);
        EXPECT_TRUE(changes.at(first[1].guid).deleted);
        EXPECT_EQ(changes.at(first[0].guid).status, Task::kStatuStopped);
        // The next change is appended after the last whole one.
        Log::shared();
        Log::stop();
        ASSERT_TRUE(Log::shared()->recordStates({task}));
        changes = Log::read(*folder);
        EXPECT_EQ(changes.size(), expected + 1);
        EXPECT_EQ(changes.at(*task->taskGUUID()).status, Task::kStatuStopped);
    }
    // A damaged byte inside a change ends the log there.
    whole[firstBytes + Log::kHeaderBytes + 3] ^= 0x40;
    ASSERT_TRUE(folder->writeAtomically(Log::kFileName, whole));
    EXPECT_EQ(Log::read(*folder).size(), 2u);
}

// Changes that come faster than the worker writes them out keep the log
// within the length of the queue: past 16 MB it is written again with the
// last state of each task, earlier tasks' entries kept.
TEST_F(QueueChangeLogTest, ALogGrowingPastItsBoundKeepsTheLastStateOfEachTask) {
    Log::shared();
    Log::stop();
    auto make = [](uint64_t status) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(kFTPUpload);
        task->setTaskGUUID(platform::TextUtils::newGUID());
        task->setTaskStatu(status);
        return task;
    };
    auto earlier = make(Task::kStatuStopped);
    auto busy = make(Task::kStatuWaiting);
    ASSERT_TRUE(Log::shared()->recordStates({earlier}));
    // One task changed 300,000 times, as many changes of a long queue would.
    const CTaskCenter::TaskList many(300000, busy);
    ASSERT_TRUE(Log::shared()->recordStates(many));
    busy->setTaskStatu(Task::kStatuStopped);
    ASSERT_TRUE(Log::shared()->recordStates({busy}));
    EXPECT_LT(logBytes().size(), 1024u);
    const auto changes = Log::read(*Task::taskCfgFolder());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.at(*earlier->taskGUUID()).status, Task::kStatuStopped);
    EXPECT_EQ(changes.at(*busy->taskGUUID()).status, Task::kStatuStopped);
}

// A logged state read back: a run being stopped comes back stopped, one
// that ran on failed and stopped, a start keeps how it goes on; a deletion
// drops the task; a word no change leaves (finished, unknown bits) leaves
// the task as its file has it, and so does any state for a task refused
// for its local place.
TEST_F(QueueChangeLogTest, ALoggedStateReadsBackAsTheConsoleLastShowedIt) {
    constexpr uint64_t kFromFile = Task::kStatuFailed | Task::kStatuStopped;
    struct Case {
        const char* name;
        Log::Change change;
        bool kept;
        uint64_t status;
        uint64_t mode;
    };
    const Case cases[] = {
        {"stopped", {false, Task::kStatuStopped, 0, std::nullopt}, true, Task::kStatuStopped, 0},
        {"being stopped", {false, Task::kStatuRunning | Task::kStatuCancelRequested, 0, 0.5}, true, Task::kStatuStopped, 0},
        {"running", {false, Task::kStatuRunning, 0, 0.5}, true, Task::kStatuFailed | Task::kStatuStopped, 0},
        {"resumed", {false, Task::kStatuWaiting, Task::kModeResume, 0.25}, true, Task::kStatuWaiting, Task::kModeResume},
        {"reloaded", {false, Task::kStatuWaiting, Task::kModeReload, 0.0}, true, Task::kStatuWaiting, Task::kModeReload},
        {"deleted", {true, 0, 0, std::nullopt}, false, kFromFile, 0},
        {"finished", {false, Task::kStatuFinished, 0, 1.0}, true, kFromFile, 0},
        {"unknown bits", {false, Task::kStatuWaiting | 0x1000, 0, std::nullopt}, true, kFromFile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFTPTask task;
        task.setErrorCode(TaskErrorCode::kDownloadFailed);
        task.setTaskMode(kFTPUpload | Task::kModeResume);
        task.setTaskStatu(kFromFile);
        EXPECT_EQ(Log::apply(task, c.change), c.kept);
        EXPECT_EQ(task.taskStatu(), c.status);
        if (c.status != kFromFile) {
            EXPECT_EQ(task.taskMode() & (Task::kModeResume | Task::kModeReload), c.mode);
            EXPECT_EQ(task.taskProgress(), c.change.progress);
        }
        // Refused for its local place as it was read, it stays refused.
        CFTPTask refused;
        refused.setTaskMode(kFTPUpload);
        refused.setErrorCode(TaskErrorCode::kUploadPlaceRefused);
        refused.setTaskStatu(kFromFile);
        EXPECT_EQ(Log::apply(refused, c.change), c.kept);
        EXPECT_EQ(refused.taskStatu(), kFromFile);
    }
}

// What stands in the log's place and is not a file of its own (a link, a
// pipe) is neither followed nor waited on; the change is then saved the
// ordinary way, by the next save of the lists.
TEST_F(QueueChangeLogTest, ALinkOrAPipeInTheLogsPlaceIsNotFollowed) {
    start(true, false);
    requestMany(kFTPDownload, 3, "d");
    const auto tasks = center()->downloadArray();
    FakeConnector::settle();
    const std::string outside = containerRoot() + "/outside";
    ASSERT_TRUE(FileManager::writeAtomically(outside, std::vector<uint8_t>{'x'}));
    for (const char* kind : {"link", "pipe"}) {
        SCOPED_TRACE(kind);
        owner().end<Log>();
        Log::shared();
        Log::stop();
        FileManager::removeItem(logPath());
        if (std::string(kind) == "link") {
            ASSERT_EQ(::symlink(outside.c_str(), logPath().c_str()), 0);
        } else {
            ASSERT_EQ(::mkfifo(logPath().c_str(), 0644), 0);
        }
        EXPECT_TRUE(Log::read(*Task::taskCfgFolder()).empty());
        stopAll({tasks[2]});
        EXPECT_EQ(FileManager::readFile(outside), std::vector<uint8_t>{'x'});
        center()->saveTaskArrayToCfgFile();
        auto saved = Task::taskObjectWithFile(Task::taskCfgFolderPath() + "/" + *tasks[2]->taskGUUID());
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->checkTaskStatu(Task::kStatuStopped));
        tasks[2]->setTaskStatu(Task::kStatuWaiting);
    }
    FakeConnector::settle();
}

}  // namespace
}  // namespace quilltest
