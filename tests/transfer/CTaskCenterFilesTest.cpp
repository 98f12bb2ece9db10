// What the task centre keeps on disk: saved task files and their order,
// histories, and the clean-up of the export pool.
#include "HostTestSupport.h"
#include "TaskCenterFixture.h"
#include "core/CSecureValueStore.h"

#include "core/CHistoryObject.h"
#include "core/CoreHooks.h"
#include "core/ShellHooks.h"
#include "platform/ui/UIAlertView.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/WorkerThread.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UncaughtFailure.h"
#include "transfer/CFTPHost.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/ChainPartRecord.h"
#include "transfer/ExportPool.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskFileRemover.h"
#include "transfer/TaskFileWriter.h"
#include "transfer/TaskQueueOrder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

namespace quilltest {
namespace {

using Task = CTaskObject;
using Names = std::vector<std::string>;
using platform::FileManager;

constexpr uint64_t kFTPDownload = Task::kModeFTP | Task::kModeDownload;
constexpr uint64_t kFTPUpload = Task::kModeFTP | Task::kModeUpload;

class CTaskCenterFilesTest : public TaskCenterFixture {
protected:
    std::string taskFile(const std::shared_ptr<Task>& task) const {
        return Task::taskCfgFolderPath() + "/" + task->taskGUUID().value_or("none");
    }
    // The part record beside a chain's file.
    std::string partRecord(const std::shared_ptr<Task>& chain) const {
        return Task::taskCfgFolderPath() + "/" + ChainPartRecord::nameFor(chain->taskGUUID().value_or("none"));
    }
    // GUIDs whose names sort the opposite way of the order they are given in,
    // so a directory listing can never pass for the queue order.
    // The bytes and the identity of a file: a file that was rewritten (a new
    // file renamed over the old) has another inode and modification time.
    struct FileState {
        std::vector<uint8_t> bytes;
        ino_t inode = 0;
        timespec modified{};
        bool operator==(const FileState& other) const {
            return bytes == other.bytes && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
                   modified.tv_nsec == other.modified.tv_nsec;
        }
    };
    static std::optional<FileState> fileState(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        auto bytes = FileManager::readFile(path);
        if (!bytes) return std::nullopt;
        return FileState{*bytes, st.st_ino, st.st_mtim};
    }
    // Task files in the folder, by name.
    static std::vector<std::string> savedNames() {
        return FileManager::contentsOfDirectory(Task::taskCfgFolderPath(), true).value_or(std::vector<std::string>{});
    }
    // Plants the file of a stopped download in the older form, which keeps
    // its server's password in itself; answers the task as planted.
    std::shared_ptr<CFTPTask> plantOlderTaskFile(int i, const std::string& hostGuid, const std::string& password) {
        auto oldHost = std::make_shared<hosttest::RawRecord>(CFTPHost::kArchiveClassName, [&](platform::KeyedArchiver& c) {
            c.encodeString("kHostName", std::string("old server"));
            c.encodeInt64("kHostType", CFTPHost().hostType());
            c.encodeString("kHostGUUID", hostGuid);
            c.encodeString("kHostAddress", std::string("127.0.0.1"));
            c.encodeInt64("kHostPort", 21);
            c.encodeString("kUserName", std::string("bob"));
            c.encodeString("kUserPassword", password);
        });
        auto task = std::make_shared<CFTPTask>();
        task->setTaskGUUID(descendingGUID(i));
        task->setTaskMode(kFTPDownload);
        task->setTaskStatu(Task::kStatuStopped);
        const std::string name = "old-" + std::to_string(i) + ".bin";
        task->setLocalFileName(name);
        task->setLocalFilePath(documents());
        task->setRemoteFileName(name);
        task->setRemoteFilePath(std::string("/"));
        hosttest::RawRecord oldTask(CFTPTask::kArchiveClassName, [&](platform::KeyedArchiver& c) {
            task->encodeWithCoder(c);
            c.encodeObject("kHostObject", oldHost);
        });
        FileManager::createDirectory(Task::taskCfgFolderPath(), true);
        EXPECT_TRUE(platform::KeyedArchiver::archiveRootObjectToFile(oldTask, taskFile(task)));
        EXPECT_TRUE(hosttest::fileHoldsText(taskFile(task), password));
        return task;
    }
    // GUIDs numbered from the top down.
    static std::string descendingGUID(int i) {
        if (i >= 6) {
            char tail[16];
            std::snprintf(tail, sizeof tail, "%012x", 0xfffff - i);
            return "eeeeeeee-eeee-eeee-eeee-" + std::string(tail);
        }
        char digit = static_cast<char>('f' - i);
        return std::string(8, digit) + "-" + std::string(4, digit) + "-" + std::string(4, digit) + "-" +
               std::string(4, digit) + "-" + std::string(12, digit);
    }
};

TEST_F(CTaskCenterFilesTest, TaskFileIsWrittenWhenListedUpdatedOnStartAndFailureAndRemovedOnFinish) {
    requestMany(kFTPDownload, 4, "d");
    auto list = center()->downloadArray();
    // Every listed task has its file at once, the waiting ones too, in queue order.
    for (const auto& task : list) {
        auto saved = Task::taskObjectWithFile(taskFile(task));
        ASSERT_TRUE(saved) << "a task is saved when it is listed";
        EXPECT_EQ(saved->localFileName(), task->localFileName());
    }
    EXPECT_EQ(TaskQueueOrder::read().size(), 4u);

    connector->reportStarted(list[0]);
    FakeConnector::settle();
    ASSERT_TRUE(FileManager::fileExistsAtPath(taskFile(list[0])));
    connector->reportFinished(list[0]);
    FakeConnector::settle();
    EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(list[0])));

    connector->reportFailedBeforeStart(list[1], TaskErrorCode::kNameLookup);
    FakeConnector::settle();
    auto saved = Task::taskObjectWithFile(taskFile(list[1]));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->taskStatu(), Task::kStatuFailed | Task::kStatuStopped);
    EXPECT_EQ(saved->errorCode(), TaskErrorCode::kNameLookup);
}

// A long request: its first tasks' files are written at once and the rest
// by a worker from the request's record; the tasks waiting for their files
// do not start, and a save (the way out) writes none of them. With the
// worker stopped, as by the way out or a kill, the next start makes those
// tasks again from the record, each once and in order, and writes their
// files. A request of plain records in either setting, one task per file
// or files chained over one connection.
TEST_F(CTaskCenterFilesTest, ALongRequestsFilesAreWrittenFromItsRecordAfterAnEnd) {
    struct Case {
        bool chained;
        int files;
        size_t listed;
    };
    for (const Case& c : {Case{false, 300, 300}, Case{true, 1200, 3}}) {
        SCOPED_TRACE(c.chained ? "chained" : "one task per file");
        restartTaskCenter();
        owner().end<TaskFileWriter>();
        FileManager::removeItem(Task::taskCfgFolderPath());
        setSingleTransfer(c.chained);
        platform::InstanceOwner::shared<TaskFileWriter>();
        TaskFileWriter::stop();
        requestMany(kFTPUpload, c.files, "u");
        ASSERT_EQ(center()->uploadArray().size(), c.listed);
        const auto hidden = [](const std::string& name) { return name.front() == '.'; };
        auto names = savedNames();
        const size_t records = std::count_if(names.begin(), names.end(), hidden);
        EXPECT_EQ(records, 1u) << "the request's record";
        EXPECT_EQ(names.size() - records, c.chained ? 1u : CTaskCenter::kPartsWrittenAtOnce);
        for (const auto& name : startedNames()) {
            EXPECT_LE(std::stoi(name.substr(1)), static_cast<int>(CTaskCenter::kPartsWrittenAtOnce)) << name;
        }
        center()->saveTaskArrayToCfgFile();
        names = savedNames();
        EXPECT_EQ(names.size() - std::count_if(names.begin(), names.end(), hidden),
                  c.chained ? 1u : CTaskCenter::kPartsWrittenAtOnce)
            << "the save wrote the files of tasks the record holds";

        restartTaskCenter();
        owner().end<TaskFileWriter>();
        loadSavedTasks();
        const auto listed = center()->uploadArray();
        ASSERT_EQ(listed.size(), c.listed);
        std::vector<std::string> parts;
        const size_t expectedParts = static_cast<size_t>(c.files);
        for (const auto& task : listed) {
            auto ftp = std::dynamic_pointer_cast<CFTPTask>(task);
            ASSERT_TRUE(ftp);
            for (auto part = ftp; part && parts.size() <= expectedParts; part = part->nextTask())
                parts.push_back(part->localFileName().value_or(""));
        }
        std::vector<std::string> expected;
        for (int i = 1; i <= c.files; ++i) expected.push_back("u" + std::to_string(i));
        EXPECT_EQ(parts, expected);
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                names = savedNames();
                return names.size() == c.listed && std::none_of(names.begin(), names.end(), hidden);
            },
            30))
            << names.size() << " files";
        FakeConnector::settle();
    }
}

TEST_F(CTaskCenterFilesTest, RestartRestoresTasksInQueueOrderWithTheRunningOnesFailed) {
    // Five downloads and one upload, given GUIDs that list in reverse.
    int next = 0;
    auto centre = center();
    for (const char* name : {"d1", "d2", "d3", "d4", "d5"}) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskGUUID(descendingGUID(next++));
        task->setTaskMode(kFTPDownload);
        task->setLocalFileName(std::string(name));
        task->setLocalFilePath(documents());
        centre->dumpTaskObject(task);
    }
    requestMany(kFTPUpload, 1, "u");
    // Listed tasks are saved at once: the one renamed here drops its first file.
    ASSERT_TRUE(centre->uploadArray()[0]->deleteSavedFile());
    centre->uploadArray()[0]->setTaskGUUID(descendingGUID(next++));
    auto downloads = centre->downloadArray();
    ASSERT_EQ(startedNames(), (Names{"d1", "d2", "u1"}));
    // d1 and d2 run, d3 waits, d4 is stopped, d5 waits; a cancel of d2 is on its way.
    connector->reportStarted(downloads[0]);
    connector->reportStarted(downloads[1]);
    FakeConnector::settle();
    ASSERT_TRUE(downloads[1]->cancelTask());
    downloads[3]->removeTaskStatu(Task::kStatuWaiting);
    downloads[3]->addTaskStatu(Task::kStatuStopped);
    centre->saveTaskArrayToCfgFile();
    // And one task that finished after the save but whose file stayed behind.
    auto finished = std::make_shared<Task>();
    finished->setTaskMode(kFTPDownload);
    finished->setLocalFileName(std::string("done"));
    finished->didFinished();
    ASSERT_TRUE(finished->coverSaveToFile());

    restartTaskCenter();
    connector->uninstall();
    connector = FakeConnector::install({Task::kModeFTP});
    centre = center();
    loadSavedTasks();

    EXPECT_EQ(namesOf(centre->downloadArray()), (Names{"d1", "d2", "d3", "d4", "d5"}));
    EXPECT_EQ(namesOf(centre->uploadArray()), (Names{"u1"}));
    auto restored = centre->downloadArray();
    for (int i : {0, 1}) {
        EXPECT_EQ(restored[i]->taskStatu(), Task::kStatuFailed | Task::kStatuStopped) << i;
        EXPECT_FALSE(restored[i]->checkTaskMode(Task::kModeResume | Task::kModeReload));
    }
    EXPECT_EQ(centre->uploadArray()[0]->taskStatu(), Task::kStatuFailed | Task::kStatuStopped);
    EXPECT_EQ(restored[3]->taskStatu(), Task::kStatuStopped);
    EXPECT_EQ(startedNames(), (Names{"d3", "d5"})) << "the waiting ones start again, in queue order";
    EXPECT_EQ(screen->added.size(), 6u);
    EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(finished))) << "a finished task's file is removed";

    // Returning to the foreground with tasks listed reads nothing.
    centre->loadTaskArrayFromCfgFiles();
    EXPECT_EQ(centre->downloadArray().size(), 5u);
}

// A task file of the older form keeps its server's password in itself, and
// the task's first save writes it without: the password reaches the keychain
// before that, and the task read again (a resume) still logs in with it.
TEST_F(CTaskCenterFilesTest, AnOldTaskFilesPasswordReachesTheKeychainBeforeTheFirstSave) {
    const std::string password = "old-task-secret";
    const std::string hostGuid = "0a0b0c0d-1111-2222-3333-444455556666";
    auto task = plantOlderTaskFile(0, hostGuid, password);
    const std::string itemKey = CHostObject::secureKeyForField(hostGuid, "kUserPassword");

    restartTaskCenter();
    center()->loadTaskArrayFromCfgFiles();
    ASSERT_EQ(center()->downloadArray().size(), 1u);
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey(itemKey), password) << "in the keychain before any save";
    auto loaded = std::dynamic_pointer_cast<CFTPTask>(center()->downloadArray()[0]);
    ASSERT_TRUE(loaded && loaded->hostObject());
    // Nothing of the task changed, yet the save on the way out replaces the
    // older form.
    center()->saveTaskArrayToCfgFile();
    EXPECT_FALSE(hosttest::fileHoldsText(taskFile(task), password)) << "the rewritten file holds no password";

    restartTaskCenter();
    center()->loadTaskArrayFromCfgFiles();
    ASSERT_EQ(center()->downloadArray().size(), 1u);
    auto resumed = std::dynamic_pointer_cast<CFTPTask>(center()->downloadArray()[0]);
    ASSERT_TRUE(resumed && resumed->hostObject());
    EXPECT_EQ(resumed->hostObject()->userPassword(), password);
    EXPECT_EQ(resumed->hostObject()->userName(), "bob");
}

// Files of the older form are written again while the application runs, a
// few per turn of the main loop after the scheduling pass, so that the save
// on the way out finds nothing left to write.
TEST_F(CTaskCenterFilesTest, OldTaskFilesAreWrittenAgainWhileTheApplicationRuns) {
    const std::string password = "old-task-secret";
    std::vector<std::shared_ptr<CFTPTask>> planted;
    for (int i = 0; i < 150; ++i) planted.push_back(plantOlderTaskFile(i, "0a0b0c0d-1111-2222-3333-444455556666", password));

    restartTaskCenter();
    loadSavedTasks();
    ASSERT_EQ(center()->downloadArray().size(), planted.size());
    std::vector<std::optional<FileState>> written;
    for (const auto& task : planted) {
        EXPECT_FALSE(hosttest::fileHoldsText(taskFile(task), password)) << taskFile(task);
        written.push_back(fileState(taskFile(task)));
    }
    center()->saveTaskArrayToCfgFile();
    for (size_t i = 0; i < planted.size(); ++i)
        EXPECT_TRUE(fileState(taskFile(planted[i])) == written[i]) << "written again on the way out: " << i;
}

// The save on the way out makes the files that failed runs left unflushed
// durable in one step, however many there are, and they read back as the
// runs left them.
TEST_F(CTaskCenterFilesTest, TheSaveOnTheWayOutFlushesTheRunsFilesInOneStep) {
    constexpr size_t kTasks = 40;
    requestMany(kFTPDownload, static_cast<int>(kTasks), "d");
    // The first keeps running (the files are not flushed while a transfer
    // runs); each other fails as it starts, the next starting in its place.
    const auto keeper = center()->downloadArray()[0];
    connector->reportStarted(keeper);
    for (bool failing = true; failing;) {
        failing = false;
        for (const auto& task : center()->downloadArray()) {
            if (task == keeper || !task->checkTaskStatu(Task::kStatuRunning)) continue;
            connector->reportFailedBeforeStart(task, TaskErrorCode::kNameLookup);
            failing = true;
        }
        FakeConnector::settle();
    }
    ASSERT_EQ(startedNames().size(), kTasks);

    const auto before = FileManager::flushCounts();
    center()->saveTaskArrayToCfgFile();
    const auto after = FileManager::flushCounts();
    EXPECT_EQ(after.files - before.files, 0u) << "no file flushed on its own";
    EXPECT_EQ(after.fileSystems - before.fileSystems, 1u);

    auto queue = TaskFileReader::readQueue(*Task::taskCfgFolder(), [](const auto&) { return true; });
    ASSERT_EQ(queue.tasks.size(), kTasks);
    for (const auto& task : queue.tasks) {
        // The one still running comes back failed too, as after any exit.
        EXPECT_EQ(task->taskStatu(), Task::kStatuFailed | Task::kStatuStopped) << *task->localFileName();
    }
    // Nothing is left to flush: a second save waits on the disk no more.
    center()->saveTaskArrayToCfgFile();
    const auto again = FileManager::flushCounts();
    EXPECT_EQ(again.files + again.folders + again.fileSystems, after.files + after.folders + after.fileSystems);
}

TEST_F(CTaskCenterFilesTest, TaskFilesWithoutAKnownOrderLoadByStartTime) {
    // Task files written by the conversion of the older stores have no order entry.
    for (int i = 0; i < 3; ++i) {
        auto task = std::make_shared<Task>();
        task->setTaskGUUID(descendingGUID(i));
        task->setTaskMode(Task::kModeSMB | Task::kModeDownload);
        task->setTaskStatu(Task::kStatuStopped);
        task->setLocalFileName("old" + std::to_string(i));
        task->setStartTime(platform::Date(1000.0 + i));
        ASSERT_TRUE(task->coverSaveToFile());
    }
    ASSERT_TRUE(FileManager::writeAtomically(Task::taskCfgFolderPath() + "/not-a-task", "garbage"));
    center()->loadTaskArrayFromCfgFiles();
    EXPECT_EQ(namesOf(center()->downloadArray()), (Names{"old0", "old1", "old2"}));
    EXPECT_TRUE(FileManager::fileExistsAtPath(Task::taskCfgFolderPath() + "/not-a-task"))
        << "an unreadable file is passed over and left alone";
}

// A long queue is read by several threads at once: every task arrives whole,
// in its place, and the files that are not tasks of the container are still
// passed over, whichever thread read them.
TEST_F(CTaskCenterFilesTest, AThousandSavedTasksReadAtOnceLoadWholeAndInOrder) {
    constexpr int kCount = 1000;
    Names expected;
    for (int i = 0; i < kCount; ++i) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(kFTPDownload);
        task->setTaskStatu(Task::kStatuStopped);
        task->setLocalFileName("file-" + std::to_string(i));
        task->setLocalFilePath(documents());
        task->setStartTime(platform::Date(1000.0 + i));
        // Every tenth one would land outside the container.
        if (i % 10 == 5) task->setLocalFilePath(std::string("/etc"));
        else expected.push_back("file-" + std::to_string(i));
        ASSERT_EQ(task->saveToFileIfChanged(Task::Flush::none), Task::SaveOutcome::kWritten);
    }
    const std::string folder = Task::taskCfgFolderPath();
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/not-a-task", "garbage"));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/.tmp-cut-short", "half a record"));
    center()->loadTaskArrayFromCfgFiles();
    EXPECT_EQ(namesOf(center()->downloadArray()), expected);
    for (const auto& task : center()->downloadArray()) EXPECT_EQ(task->localFilePath(), documents());
    EXPECT_TRUE(FileManager::fileExistsAtPath(folder + "/not-a-task"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(folder + "/.tmp-cut-short")) << "a cut-short write is cleared";
}

// Runs that end in one turn of the main loop are saved in one pass and
// followed by one look for the next tasks; what is listed, shown and stored
// is what one save per run gave.
TEST_F(CTaskCenterFilesTest, RunsEndingTogetherAreSavedTogetherAndStartTheNextOnce) {
    int passes = 0;
    auto observer = std::make_shared<int>();
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, CTaskCenter::kTaskQueueRefreshedNotification, [&](const platform::Notification&) { ++passes; });
    requestMany(kFTPDownload, 6, "d");
    requestMany(kFTPUpload, 3, "u");
    auto downloads = center()->downloadArray();
    auto uploads = center()->uploadArray();
    ASSERT_EQ(startedNames(), (Names{"d1", "d2", "u1", "u2"}));
    // d1 ran and failed, d2 failed before it began, u1 started and failed in
    // the same turn, u2 was cancelled.
    connector->reportStarted(downloads[0]);
    FakeConnector::settle();
    passes = 0;
    connector->reportFailed(downloads[0], TaskErrorCode::kDownloadFailed);
    connector->reportFailedBeforeStart(downloads[1], TaskErrorCode::kNameLookup);
    connector->reportStarted(uploads[0]);
    connector->reportFailed(uploads[0], TaskErrorCode::kUploadFailed);
    connector->reportCanceled(uploads[1]);
    FakeConnector::settle();

    EXPECT_EQ(passes, 1) << "one scheduling pass for the four ends";
    EXPECT_EQ(startedNames(), (Names{"d1", "d2", "u1", "u2", "d3", "d4", "u3"}));
    EXPECT_EQ(namesOf(center()->downloadArray()), (Names{"d1", "d2", "d3", "d4", "d5", "d6"}));
    EXPECT_EQ(namesOf(center()->uploadArray()), (Names{"u1", "u2", "u3"}));
    EXPECT_EQ(center()->downloadingTaskCount(), 2u);
    EXPECT_EQ(center()->uploadingTaskCount(), 1u);
    const std::pair<std::shared_ptr<Task>, uint64_t> ended[] = {{downloads[0], TaskErrorCode::kDownloadFailed},
                                                                {downloads[1], TaskErrorCode::kNameLookup},
                                                                {uploads[0], TaskErrorCode::kUploadFailed}};
    for (const auto& [task, code] : ended) {
        auto saved = Task::taskObjectWithFile(taskFile(task));
        ASSERT_TRUE(saved) << *task->localFileName();
        EXPECT_EQ(saved->taskStatu(), Task::kStatuFailed | Task::kStatuStopped) << *task->localFileName();
        EXPECT_EQ(saved->errorCode(), code) << *task->localFileName();
        EXPECT_EQ(screen->rowOf(task)->failedMarks, 1) << *task->localFileName();
    }
    auto cancelled = Task::taskObjectWithFile(taskFile(uploads[1]));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->taskStatu(), Task::kStatuStopped);
    EXPECT_EQ(screen->rowOf(uploads[1])->canceledMarks, 1);

    // Read back as a restart reads them: the same tasks, states and order.
    restartTaskCenter();
    loadSavedTasks();
    EXPECT_EQ(namesOf(center()->downloadArray()), (Names{"d1", "d2", "d3", "d4", "d5", "d6"}));
    EXPECT_EQ(namesOf(center()->uploadArray()), (Names{"u1", "u2", "u3"}));
    for (const auto& task : center()->downloadArray()) {
        const bool failed = task->localFileName() == "d1" || task->localFileName() == "d2";
        EXPECT_EQ(task->checkTaskStatu(Task::kStatuFailed), failed) << *task->localFileName();
    }
}

// The ends wait for the main loop's next turn to be written: a process killed
// before it keeps every task, none of them lost or running.
TEST_F(CTaskCenterFilesTest, AKillBeforeTheEndsAreWrittenLosesNoTask) {
    requestMany(kFTPDownload, 4, "d");
    auto downloads = center()->downloadArray();
    connector->reportStarted(downloads[0]);
    FakeConnector::settle();
    // The reports reach the centre; the loop turns no further.
    for (const auto& task : {downloads[0], downloads[1]}) {
        task->setErrorCode(TaskErrorCode::kDownloadFailed);
        task->didFailed();
        center()->taskDidFailed(task);
    }
    // What a start after a kill now reads.
    auto queue = TaskFileReader::readQueue(*Task::taskCfgFolder(), [](const auto&) { return true; });
    EXPECT_EQ(namesOf(queue.tasks), (Names{"d1", "d2", "d3", "d4"}));
    for (const auto& task : queue.tasks) EXPECT_FALSE(task->checkTaskStatu(Task::kStatuRunning)) << *task->localFileName();
    EXPECT_TRUE(queue.tasks[0]->checkTaskStatu(Task::kStatuFailed)) << "it was saved running";

    // A task removed before the turn keeps its file gone.
    center()->removeTaskObject(downloads[1]);
    FakeConnector::settle();
    EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(downloads[1])));
    auto saved = Task::taskObjectWithFile(taskFile(downloads[0]));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->taskStatu(), Task::kStatuFailed | Task::kStatuStopped);
    EXPECT_EQ(startedNames(), (Names{"d1", "d2", "d3", "d4"}));
}

// Read on a worker, the saved tasks are listed on the main loop behind any
// task queued meanwhile; until then the queue order on disk is left alone,
// also by a save on the way out.
TEST_F(CTaskCenterFilesTest, SavedTasksReadOnAWorkerJoinTheListsOnTheMainLoop) {
    requestMany(kFTPDownload, 3, "s");
    for (const auto& task : center()->downloadArray()) {
        if (task->checkTaskStatu(Task::kStatuRunning)) connector->reportFailedBeforeStart(task, 8);
    }
    FakeConnector::settle();
    center()->saveTaskArrayToCfgFile();
    const auto order = TaskQueueOrder::read();
    ASSERT_EQ(order.size(), 3u);
    restartTaskCenter();

    center()->loadTaskArrayFromCfgFiles(/*onWorker=*/true);
    ASSERT_TRUE(center()->isLoadingSavedTasks());
    center()->loadTaskArrayFromCfgFiles(/*onWorker=*/true);
    auto fresh = std::make_shared<CFTPTask>();
    fresh->setTaskMode(kFTPDownload);
    fresh->setLocalFileName(std::string("new"));
    fresh->setLocalFilePath(documents());
    center()->dumpTaskObject(fresh);
    center()->saveTaskArrayToCfgFile();
    EXPECT_EQ(TaskQueueOrder::read(), order) << "the order waits for the saved tasks";

    auto& loop = platform::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return !center()->isLoadingSavedTasks(); }, 30.0));
    loop.advanceBy(CTaskCenter::kStartDelaySeconds);
    loop.runUntilIdle();
    EXPECT_EQ(namesOf(center()->downloadArray()), (Names{"new", "s1", "s2", "s3"}));
    EXPECT_EQ(namesOf(screen->added), (Names{"new", "s1", "s2", "s3"}));
    EXPECT_EQ(TaskQueueOrder::read().size(), 4u);
    EXPECT_EQ(TaskQueueOrder::read()[0], fresh->taskGUUID());
}

// Tasks that finish leave the queue-order file as it is, which still orders
// the rest at a restart; the save of the lists trims it.
TEST_F(CTaskCenterFilesTest, FinishedTasksLeaveTheOrderFileUntilTheListsAreSaved) {
    requestMany(kFTPUpload, 5, "u");
    auto uploads = center()->uploadArray();
    const auto before = fileState(TaskQueueOrder::filePath());
    ASSERT_TRUE(before);
    for (const auto& task : {uploads[0], uploads[1]}) {
        connector->reportStarted(task);
        connector->reportFinished(task);
    }
    FakeConnector::settle();
    ASSERT_EQ(startedNames(), (Names{"u1", "u2", "u3", "u4"}));
    EXPECT_TRUE(fileState(TaskQueueOrder::filePath()) == *before) << "not rewritten at each end";
    auto queue = TaskFileReader::readQueue(*Task::taskCfgFolder(), [](const auto&) { return true; });
    EXPECT_EQ(namesOf(queue.tasks), (Names{"u3", "u4", "u5"}));
    center()->saveTaskArrayToCfgFile();
    auto order = TaskQueueOrder::read();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], uploads[2]->taskGUUID());
    // A task queued after the ends is written into it at once.
    requestMany(kFTPUpload, 1, "v");
    EXPECT_EQ(TaskQueueOrder::read().size(), 4u);
    // So is a ready-made download listed after further ends.
    connector->reportStarted(uploads[2]);
    connector->reportFinished(uploads[2]);
    FakeConnector::settle();
    auto ready = std::make_shared<CFTPTask>();
    ready->setTaskMode(kFTPDownload);
    ready->setLocalFileName(std::string("ready"));
    ready->setLocalFilePath(documents());
    center()->dumpTaskObject(ready);
    order = TaskQueueOrder::read();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), ready->taskGUUID());
    EXPECT_EQ(order.size(), 4u) << "u4, u5, v1, ready";
}

TEST_F(CTaskCenterFilesTest, SavesRewriteOnlyTheTasksThatChangedOrLostTheirFile) {
    struct Case {
        const char* what;
        std::function<void(Task&)> change;
        bool rewritten;
    };
    // The tasks of one request share their server record: what a run or a
    // screen does to it without changing a stored field changes none of them.
    auto server = [](Task& t) { return dynamic_cast<CFTPTask&>(t).hostObject(); };
    const Case cases[] = {
        {"nothing changed", [](Task&) {}, false},
        {"a field set to the value it has", [](Task& t) { t.setTaskProgress(t.taskProgress()); }, false},
        {"progress", [](Task& t) { t.setTaskProgress(t.taskProgress().value_or(0) + 0.125); }, true},
        {"state", [](Task& t) { t.setTaskStatu(t.taskStatu() ^ Task::kStatuFailed); }, true},
        {"name", [](Task& t) { t.setLocalFileName(t.localFileName().value_or("") + "x"); }, true},
        {"file deleted while listed", [](Task& t) { ASSERT_TRUE(t.deleteSavedFile()); }, true},
        {"a run's look-up on the server record",
         [&](Task& t) { server(t)->setDelegate(std::weak_ptr<CHostResolvHostDelegate>()); }, false},
        {"the server record's fields set to the values they have",
         [&](Task& t) {
             auto host = server(t);
             host->setHostAddress(host->hostAddress());
             host->setHostFlag(host->hostFlag());
             host->removeHostFlag(CHostObject::kHostFlagChosenLast);
             host->addCURLOpt(0);
         },
         false},
    };
    // Every task saved once, stopped so the scheduler leaves them alone.
    requestMany(kFTPDownload, static_cast<int>(std::size(cases)), "d");
    auto tasks = center()->downloadArray();
    for (const auto& task : tasks) {
        if (task->checkTaskStatu(Task::kStatuRunning)) connector->reportFailedBeforeStart(task, 8);
        FakeConnector::settle();
        task->setTaskStatu(Task::kStatuStopped);
    }
    center()->saveTaskArrayToCfgFile();
    const std::string order = TaskQueueOrder::filePath();
    const auto orderBefore = fileState(order);
    ASSERT_TRUE(orderBefore);

    // A background save; then an exit's save after the tasks were read back
    // at a restart.
    for (const std::string round : {"background save", "exit after a restart"}) {
        if (round != "background save") {
            const size_t started = startedNames().size();
            restartTaskCenter();
            center()->loadTaskArrayFromCfgFiles();
            tasks = center()->downloadArray();
            ASSERT_EQ(tasks.size(), std::size(cases));
            ASSERT_EQ(startedNames().size(), started) << "the stopped tasks stay stopped";
        }
        std::vector<std::optional<FileState>> before;
        for (size_t i = 0; i < tasks.size(); ++i) {
            before.push_back(fileState(taskFile(tasks[i])));
            ASSERT_TRUE(before.back()) << cases[i].what;
            cases[i].change(*tasks[i]);
        }
        center()->saveTaskArrayToCfgFile();
        for (size_t i = 0; i < tasks.size(); ++i) {
            auto after = fileState(taskFile(tasks[i]));
            ASSERT_TRUE(after) << round << ": " << cases[i].what;
            EXPECT_EQ(!(*after == *before[i]), cases[i].rewritten) << round << ": " << cases[i].what;
            auto saved = Task::taskObjectWithFile(taskFile(tasks[i]));
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->localFileName(), tasks[i]->localFileName());
            EXPECT_EQ(saved->taskStatu(), tasks[i]->taskStatu());
            EXPECT_EQ(saved->taskProgress(), tasks[i]->taskProgress());
        }
        EXPECT_TRUE(fileState(order) == *orderBefore) << round << ": the queue order did not change";
    }

    // A removed task's file goes, and the queue order follows.
    center()->removeTaskObject(tasks[0]);
    center()->saveTaskArrayToCfgFile();
    EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(tasks[0])));
    EXPECT_EQ(TaskQueueOrder::read().size(), std::size(cases) - 1);
    // So does a queue-order file removed from outside.
    ASSERT_TRUE(FileManager::removeItem(order));
    center()->saveTaskArrayToCfgFile();
    EXPECT_EQ(TaskQueueOrder::read().size(), std::size(cases) - 1);
}

// A save does not look on disk for the file of a task that did not change
// (one look per task made the way out with many saved tasks slow): a file
// removed from outside comes back with the task's next change.
TEST_F(CTaskCenterFilesTest, ASaveDoesNotLookForTheFilesOfUnchangedTasks) {
    requestMany(kFTPUpload, 3, "u");
    const auto tasks = center()->uploadArray();
    for (const auto& task : tasks) task->setTaskStatu(Task::kStatuStopped);
    center()->saveTaskArrayToCfgFile();
    ASSERT_TRUE(FileManager::removeItem(taskFile(tasks[2])));
    center()->saveTaskArrayToCfgFile();
    EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(tasks[2])));
    tasks[2]->setTaskProgress(0.5);
    center()->saveTaskArrayToCfgFile();
    auto saved = Task::taskObjectWithFile(taskFile(tasks[2]));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->taskProgress(), 0.5);
}

TEST_F(CTaskCenterFilesTest, KilledBetweenSavesLeavesEveryTaskFileReadable) {
    requestMany(kFTPUpload, 6, "u");
    auto tasks = center()->uploadArray();
    for (const auto& task : tasks) task->setTaskStatu(Task::kStatuStopped);
    center()->saveTaskArrayToCfgFile();
    std::mt19937 random(20261214);
    for (int round = 0; round < 25; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Saves with every task changed, telling the parent after each
            // save, until it is killed.
            ::close(progress[0]);
            for (int n = 0;; ++n) {
                for (const auto& task : tasks) {
                    task->setTaskProgress(n / 1000.0);
                    task->setLocalFileName("u-" + std::to_string(n) + std::string(static_cast<size_t>(n % 50), 'x'));
                }
                center()->saveTaskArrayToCfgFile();
                if (::write(progress[1], "s", 1) != 1) ::_exit(1);
            }
        }
        ::close(progress[1]);
        // Kill at a random point of the saves that follow the first few.
        const int saves = static_cast<int>(random() % 4) + 1;
        char byte;
        for (int i = 0; i < saves; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);

        for (const auto& task : tasks) {
            auto saved = Task::taskObjectWithFile(taskFile(task));
            ASSERT_TRUE(saved) << "round " << round << ": a task file was torn";
            EXPECT_EQ(saved->taskGUUID(), task->taskGUUID());
        }
        EXPECT_EQ(TaskQueueOrder::read().size(), tasks.size());
    }
    // A write cut short leaves its temporary file, which holds a whole task
    // record when the kill came between its flush and its rename: it is no
    // second copy of the task, and the next start clears it away.
    restartTaskCenter();
    center()->loadTaskArrayFromCfgFiles();
    EXPECT_EQ(center()->uploadArray().size(), tasks.size());
    for (const auto& name : savedNames()) EXPECT_TRUE(Task::isValidTaskGUUID(name)) << name;
}

TEST_F(CTaskCenterFilesTest, PlantedTaskFilesWithAFolderOutsideTheContainerAreNotLoaded) {
    auto plant = [&](const std::string& folder, uint64_t mode, std::shared_ptr<CFTPTask> next = nullptr) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(mode);
        task->setTaskStatu(Task::kStatuStopped);
        task->setLocalFileName(std::string("file.bin"));
        task->setLocalFilePath(folder);
        task->setNextTask(next);
        EXPECT_TRUE(task->coverSaveToFile());
        return task;
    };
    auto part = std::make_shared<CFTPTask>();
    part->setTaskMode(kFTPDownload | Task::kModeChainPart);
    part->setLocalFileName(std::string("second.bin"));
    part->setLocalFilePath(std::string("/etc"));
    const std::pair<const char*, std::shared_ptr<CFTPTask>> hostile[] = {
        {"download-into-a-folder-outside", plant("/etc", kFTPDownload)},
        {"download-climbing-out-with-dot-dot", plant(documents() + "/../../../etc", kFTPDownload)},
        {"upload-of-a-file-outside", plant("/home", kFTPUpload)},
        {"chain-whose-next-part-lands-outside", plant(documents(), kFTPDownload | Task::kModeChainPart, part)},
    };
    auto good = plant(documents() + "/photos", kFTPDownload);
    center()->loadTaskArrayFromCfgFiles();
    EXPECT_EQ(namesOf(center()->downloadArray()), (Names{"file.bin"}));
    EXPECT_EQ(center()->downloadArray()[0]->taskGUUID(), good->taskGUUID());
    EXPECT_TRUE(center()->uploadArray().empty());
    for (const auto& [what, task] : hostile)
        EXPECT_TRUE(FileManager::fileExistsAtPath(taskFile(task))) << what << ": passed over and left alone";
}

TEST_F(CTaskCenterFilesTest, LocalFilesWhoseNameOrFolderIsNotUTF8AreNotQueuedAndTheUserIsTold) {
    std::vector<std::string> alerts;
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.alertRegister = {[](const std::string&) { return int64_t(0); },
                               [&](std::shared_ptr<platform::UIAlertView> alert, const std::string& user) {
                                   alerts.push_back(user + ": " + alert->message());
                                   return true;
                               },
                               [](const std::string& title, const std::string& message, const std::string& button) {
                                   return std::make_shared<platform::UIAlertView>(
                                       title, message, std::weak_ptr<platform::UIAlertViewDelegate>(), button);
                               }};
    });
    const std::string latin1Name = "r\xe9sum\xe9.txt";
    const std::string latin1Folder = documents() + "/caf\xe9";
    request(kFTPUpload, {record(latin1Name, documents()), record("fine.txt", latin1Folder), record("good.txt", documents())});
    EXPECT_EQ(namesOf(center()->uploadArray()), (Names{"good.txt"}));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], std::string(CTaskCenter::kFilesLeftOutAlert) +
                             ": 2 file(s) were left out: their names or folders are not valid UTF-8 text.");

    center()->setupTaskMode(kFTPDownload);
    center()->setupTaskHost(std::make_shared<CFTPHost>());
    center()->setupTaskLocalPath(latin1Folder);
    center()->addFileObjToFileQueue(record("remote.txt", "/pub"));
    center()->dumpTaskObjects();
    EXPECT_TRUE(center()->downloadArray().empty());
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[1].find(": 1 file(s) were left out"), std::string::npos) << alerts[1];

    // A request whose names are all fine tells nothing.
    request(kFTPUpload, {record("plain.txt", documents())});
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(CTaskCenterFilesTest, HistoriesKeepTheLastTwentyPerDirection) {
    const std::pair<uint64_t, const char*> directions[] = {{kFTPUpload, "HistoryUpload.plist"},
                                                           {kFTPDownload, "HistoryDownload.plist"}};
    for (const auto& [mode, file] : directions) {
        SCOPED_TRACE(file);
        for (int i = 1; i <= 21; ++i) {
            requestMany(mode, 1, "t" + std::to_string(i) + "-");
            auto centre = center();
            auto& list = (mode & Task::kModeUpload) ? centre->uploadArray() : centre->downloadArray();
            auto task = list.back();
            connector->reportStarted(task);
            connector->reportFinished(task);
            FakeConnector::settle();
            auto& history = (mode & Task::kModeUpload) ? centre->uploadHistoryArr() : centre->downloadHistoryArr();
            EXPECT_EQ(history.size(), static_cast<size_t>(std::min(i, 20)));
        }
        ASSERT_TRUE(FileManager::fileExistsAtPath(caches() + "/" + file));
        restartTaskCenter();
        auto& history = (mode & Task::kModeUpload) ? center()->uploadHistoryArr() : center()->downloadHistoryArr();
        ASSERT_EQ(history.size(), 20u);
        EXPECT_EQ(history.front()->stringFileName(), "t2-1") << "the oldest entry was dropped";
        EXPECT_EQ(history.back()->stringFileName(), "t21-1");
    }
}

// Transfers ending in one turn of the main loop: their entries are listed at
// once, in order, and the history file is written once, after the reports,
// with all of them; the next tasks are looked for once.
TEST_F(CTaskCenterFilesTest, RunsFinishingInOneTurnWriteTheHistoryOnceWithAllTheirEntries) {
    int passes = 0;
    auto observer = std::make_shared<int>();
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, CTaskCenter::kTaskQueueRefreshedNotification, [&](const platform::Notification&) { ++passes; });
    auto names = [](const CTaskCenter::HistoryList& history) {
        Names out;
        for (const auto& entry : history) out.push_back(entry->stringFileName().value_or(""));
        return out;
    };
    requestMany(kFTPUpload, 4, "u");
    requestMany(kFTPDownload, 1, "d");
    auto uploads = center()->uploadArray();
    auto download = center()->downloadArray()[0];
    for (const auto& task : {uploads[0], uploads[1], download}) connector->reportStarted(task);
    FakeConnector::settle();
    const std::string uploadFile = CTaskCenter::uploadHistoryFilePath();
    ASSERT_FALSE(FileManager::fileExistsAtPath(uploadFile));
    passes = 0;
    // The reports reach the centre; the loop turns no further.
    for (const auto& task : {uploads[1], download, uploads[0]}) {
        task->didFinished();
        center()->taskDidFinished(task);
    }
    EXPECT_EQ(names(center()->uploadHistoryArr()), (Names{"u2", "u1"})) << "listed at once, in order";
    EXPECT_EQ(names(center()->downloadHistoryArr()), (Names{"d1"}));
    EXPECT_FALSE(FileManager::fileExistsAtPath(uploadFile)) << "not written at each end";
    EXPECT_EQ(passes, 0);

    FakeConnector::settle();
    auto uploadsOnDisk = CTaskCenter::loadUploadHistoryArray();
    ASSERT_TRUE(uploadsOnDisk);
    EXPECT_EQ(names(*uploadsOnDisk), (Names{"u2", "u1"}));
    auto downloadsOnDisk = CTaskCenter::loadDownloadHistoryArray();
    ASSERT_TRUE(downloadsOnDisk);
    EXPECT_EQ(names(*downloadsOnDisk), (Names{"d1"}));
    EXPECT_EQ(passes, 1) << "one scheduling pass for the three ends";
    EXPECT_EQ(startedNames(), (Names{"u1", "u2", "d1", "u3", "u4"}));

    // A turn with no end leaves the file alone.
    const auto written = fileState(uploadFile);
    connector->reportProgress(uploads[2], 0.5);
    FakeConnector::settle();
    EXPECT_TRUE(fileState(uploadFile) == written);
}

// A process killed right after the turn in which transfers ended keeps
// their history entries, in order.
TEST_F(CTaskCenterFilesTest, AKillAfterTheTurnKeepsTheHistoryOfRunsThatEndedInIt) {
    requestMany(kFTPUpload, 3, "u");
    auto uploads = center()->uploadArray();
    connector->reportStarted(uploads[0]);
    connector->reportStarted(uploads[1]);
    FakeConnector::settle();
    int turned[2];
    ASSERT_EQ(::pipe(turned), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(turned[0]);
        connector->reportFinished(uploads[1]);
        connector->reportFinished(uploads[0]);
        FakeConnector::settle();
        if (::write(turned[1], "t", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(turned[1]);
    char byte = 0;
    ASSERT_EQ(::read(turned[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(turned[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    // What a start after the kill reads.
    restartTaskCenter();
    Names names;
    for (const auto& entry : center()->uploadHistoryArr()) names.push_back(entry->stringFileName().value_or(""));
    EXPECT_EQ(names, (Names{"u2", "u1"}));
    auto queue = TaskFileReader::readQueue(*Task::taskCfgFolder(), [](const auto&) { return true; });
    EXPECT_EQ(namesOf(queue.tasks), (Names{"u3"}));
}

TEST_F(CTaskCenterFilesTest, ClearingTheHistoryWritesAnEmptyFile) {
    requestMany(kFTPUpload, 2, "u");
    auto centre = center();
    auto list = centre->uploadArray();
    for (const auto& task : list) {
        connector->reportStarted(task);
        connector->reportFinished(task);
    }
    FakeConnector::settle();
    auto entries = centre->uploadHistoryArr();
    ASSERT_EQ(entries.size(), 2u);
    centre->cleanupUploadHistory({entries[0]});
    EXPECT_EQ(centre->uploadHistoryArr().size(), 1u);
    centre->cleanupUploadHistory({entries[1]});
    auto onDisk = CTaskCenter::loadUploadHistoryArray();
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_TRUE(onDisk->empty());
    EXPECT_FALSE(CTaskCenter::loadDownloadHistoryArray().has_value()) << "no download history file yet";

    // A clear between an end and the turn that writes its entry is written
    // at once and not undone by that turn.
    requestMany(kFTPUpload, 1, "v");
    auto late = centre->uploadArray().back();
    connector->reportStarted(late);
    FakeConnector::settle();
    late->didFinished();
    centre->taskDidFinished(late);
    ASSERT_EQ(centre->uploadHistoryArr().size(), 1u);
    centre->cleanupUploadHistory({centre->uploadHistoryArr()[0]});
    EXPECT_TRUE(CTaskCenter::loadUploadHistoryArray().value_or(entries).empty());
    FakeConnector::settle();
    EXPECT_TRUE(CTaskCenter::loadUploadHistoryArray().value_or(entries).empty());
    EXPECT_TRUE(centre->uploadHistoryArr().empty());
}

TEST_F(CTaskCenterFilesTest, HostilePathsNeverLeadTheExportPoolDeletionAstray) {
    const std::string pool = caches() + "/photoAndMusic";
    const std::string sibling = caches() + "/photoAndMusicX";
    const std::string outside = containerRoot() + "/outside";
    auto makeFile = [](const std::string& path) {
        FileManager::createDirectory(path.substr(0, path.rfind('/')));
        ASSERT_TRUE(FileManager::writeAtomically(path, "x"));
    };
    makeFile(pool + "/keep/keep.jpg");
    makeFile(sibling + "/copy/a.jpg");
    makeFile(outside + "/sub/b.jpg");
    ASSERT_EQ(::symlink(outside.c_str(), (pool + "/link").c_str()), 0);

    struct Case {
        std::string path;
        const char* why;
    };
    const Case refused[] = {
        {pool, "the pool itself"},
        {pool + "/", "the pool with a trailing slash"},
        {pool + "/.", "the pool as its own dot entry"},
        {pool + "/../photoAndMusicX/copy/a.jpg", "climbing into a sibling"},
        {pool + "/keep/../../photoAndMusicX/copy", "climbing out after a real folder"},
        {sibling + "/copy/a.jpg", "a sibling whose name starts with the pool's"},
        {sibling, "the sibling itself"},
        {"Library/Caches/photoAndMusic/keep/keep.jpg", "a relative path"},
        {pool + "/link/sub/b.jpg", "a file under a linked folder that leads outside"},
        {pool + "/missing/x.jpg", "a path that does not exist"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        ExportPool::deleteFileInExportedPool(c.path);
        EXPECT_TRUE(FileManager::isDirectory(pool));
        EXPECT_TRUE(FileManager::fileExistsAtPath(pool + "/keep/keep.jpg"));
        EXPECT_TRUE(FileManager::fileExistsAtPath(sibling + "/copy/a.jpg"));
        EXPECT_TRUE(FileManager::fileExistsAtPath(outside + "/sub/b.jpg"));
    }

    // What the deletion is for.
    makeFile(pool + "/song/song.m4a");
    makeFile(pool + "/loose.jpg");
    ExportPool::deleteFileInExportedPool(pool + "//song/./song.m4a");
    EXPECT_FALSE(FileManager::fileExistsAtPath(pool + "/song")) << "a file goes with its own folder";
    ExportPool::deleteFileInExportedPool(pool + "/loose.jpg");
    EXPECT_FALSE(FileManager::fileExistsAtPath(pool + "/loose.jpg"));
    EXPECT_TRUE(FileManager::isDirectory(pool)) << "a file lying in the pool goes alone";
    ExportPool::deleteFileInExportedPool(pool + "/link");
    EXPECT_FALSE(FileManager::attributesOfItem(pool + "/link").has_value()) << "a link goes as a link";
    EXPECT_TRUE(FileManager::fileExistsAtPath(outside + "/sub/b.jpg"));
}

// A chain's file names every file still to run. It is not written again for
// each file (each write archives the whole rest of the chain); its part
// record, written at each hand-over, names the part that runs. A process
// killed part-way lists the chain again from the part that was running:
// no finished file runs again and none is lost, whatever the direction and
// whether the files were temporary copies (which are gone once sent).
TEST_F(CTaskCenterFilesTest, AChainsFileIsWrittenOnceAndAKillGoesOnAtThePartThatRan) {
    const std::string pool = caches() + "/photoAndMusic";
    const uint64_t copy = CFileObject::kFlagFile | CFileObject::kFlagExportCopy;
    struct Case {
        const char* what;
        uint64_t mode;
        bool fromCopies;
        size_t parts;
        size_t sent;
    };
    for (const Case& c : {Case{"uploads of the container", kFTPUpload, false, 75, 70},
                          Case{"uploads of temporary copies", kFTPUpload, true, 6, 3},
                          Case{"downloads", kFTPDownload, false, 40, 33},
                          Case{"nothing sent yet", kFTPUpload, false, 3, 0}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<CFileObject>> records;
        Names names;
        for (size_t i = 1; i <= c.parts; ++i) {
            const std::string name = "c" + std::to_string(i);
            names.push_back(name);
            if (!c.fromCopies) {
                records.push_back(record(name, c.mode & Task::kModeUpload ? documents() : "/pub"));
                continue;
            }
            ASSERT_TRUE(FileManager::createDirectory(pool + "/" + name, true));
            ASSERT_TRUE(FileManager::writeAtomically(pool + "/" + name + "/" + name, "x"));
            records.push_back(record(name, pool + "/" + name, 1, copy));
        }
        setSingleTransfer(true);
        request(c.mode, records);
        auto& list = c.mode & Task::kModeUpload ? center()->uploadArray() : center()->downloadArray();
        ASSERT_EQ(list.size(), 1u);
        auto head = list.front();
        connector->reportStarted(head);
        FakeConnector::settle();
        const auto state = fileState(taskFile(head));
        ASSERT_TRUE(state);
        for (size_t sent = 1; sent <= c.sent; ++sent) {
            connector->reportChainPartFinishedAndNextStarted(head);
            FakeConnector::settle();
            ASSERT_EQ(fileState(taskFile(head)), state) << "written again after " << sent << " sent";
        }

        // Killed: nothing more is written.
        restartTaskCenter();
        connector->uninstall();
        connector = FakeConnector::install({Task::kModeFTP});
        loadSavedTasks();
        const auto& listed = c.mode & Task::kModeUpload ? center()->uploadArray() : center()->downloadArray();
        ASSERT_EQ(listed.size(), 1u);
        auto restored = std::dynamic_pointer_cast<CFTPTask>(listed.front());
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->taskStatu(), Task::kStatuFailed | Task::kStatuStopped);
        Names parts;
        for (auto part = restored; part; part = part->nextTask()) parts.push_back(part->remoteFileName().value_or(""));
        EXPECT_EQ(parts, Names(names.begin() + static_cast<std::ptrdiff_t>(c.sent), names.end()));
        if (c.mode & Task::kModeUpload) {
            EXPECT_EQ(restored->localFileName(), names[c.sent]);
            EXPECT_EQ(restored->localFilePath(), c.fromCopies ? pool + "/" + names[c.sent] : documents());
        }

        // The chain ends: its file and its part record go.
        center()->removeTaskObject(restored);
        FakeConnector::settle();
        EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(restored)));
        EXPECT_FALSE(FileManager::fileExistsAtPath(partRecord(restored)));
        setSingleTransfer(false);
    }
}

// A part record is read only beside its chain's file and only as a part of
// that chain: one whose file is gone is removed, one naming no later part
// (or holding no GUID) leaves the chain where its file has it.
TEST_F(CTaskCenterFilesTest, APartRecordMovesOnlyItsOwnChain) {
    const std::string orphan = Task::taskCfgFolderPath() + "/" + ChainPartRecord::nameFor(descendingGUID(1));
    enum class Names { laterPart, chain, unknown, none, tooLong };
    struct Case {
        const char* what;
        Names names;
        const char* firstPart;
    };
    for (const Case& c : {Case{"a later part", Names::laterPart, "p2"}, Case{"the chain's own GUID", Names::chain, "p1"},
                          Case{"an unknown GUID", Names::unknown, "p1"}, Case{"no GUID", Names::none, "p1"},
                          Case{"too long", Names::tooLong, "p1"}}) {
        SCOPED_TRACE(c.what);
        setSingleTransfer(true);
        requestMany(kFTPUpload, 3, "p");
        auto head = std::dynamic_pointer_cast<CFTPTask>(center()->uploadArray().front());
        ASSERT_TRUE(head);
        const std::string later = head->nextTask()->taskGUUID().value_or("");
        const std::string record = c.names == Names::laterPart ? later + "\n"
                                   : c.names == Names::chain   ? head->taskGUUID().value_or("") + "\n"
                                   : c.names == Names::unknown ? descendingGUID(2) + "\n"
                                   : c.names == Names::none    ? "../../etc/passwd\n"
                                                               : later + std::string(100, '\n');
        ASSERT_TRUE(FileManager::writeAtomically(partRecord(head), record));
        ASSERT_TRUE(FileManager::writeAtomically(orphan, later));
        restartTaskCenter();
        loadSavedTasks();
        ASSERT_EQ(center()->uploadArray().size(), 1u);
        auto restored = std::dynamic_pointer_cast<CFTPTask>(center()->uploadArray().front());
        EXPECT_EQ(restored->remoteFileName(), c.firstPart);
        EXPECT_FALSE(FileManager::fileExistsAtPath(orphan)) << "a record without its chain stays";
        EXPECT_TRUE(FileManager::fileExistsAtPath(partRecord(head)));
        center()->removeTaskObject(restored);
        setSingleTransfer(false);
    }
}

TEST_F(CTaskCenterFilesTest, PoolSweepKeepsWhatUploadsAndTheQueueStillNeed) {
    const std::string pool = caches() + "/photoAndMusic";
    const std::string sibling = caches() + "/photoAndMusicX";
    for (const char* folder : {"waiting", "chain1", "chain2", "queued", "finished", "stray"}) {
        ASSERT_TRUE(FileManager::createDirectory(pool + "/" + folder));
        ASSERT_TRUE(FileManager::writeAtomically(pool + "/" + folder + "/f.jpg", "x"));
    }
    ASSERT_TRUE(FileManager::writeAtomically(pool + "/waitingX", "x"));
    ASSERT_TRUE(FileManager::createDirectory(sibling));
    ASSERT_TRUE(FileManager::writeAtomically(sibling + "/s.jpg", "x"));
    const uint64_t copy = CFileObject::kFlagFile | CFileObject::kFlagExportCopy;

    request(kFTPUpload, {record("f.jpg", pool + "/finished", 1, copy)});
    auto finished = center()->uploadArray().back();
    connector->reportStarted(finished);
    connector->reportFinished(finished);
    FakeConnector::settle();
    // A waiting upload (its service refuses it for now) and a running chain.
    connector->setTakesTasks(false);
    request(Task::kModeDropbox | Task::kModeUpload, {record("f.jpg", pool + "/waiting", 1, copy)});
    setSingleTransfer(true);
    request(kFTPUpload, {record("f.jpg", pool + "/chain1", 1, copy), record("f.jpg", pool + "/chain2", 1, copy)});
    ASSERT_EQ(center()->uploadArray().size(), 2u);
    // An abandoned request still in the queue.
    center()->addFileObjToFileQueue(record("f.jpg", pool + "/queued", 1, copy));

    center()->cleanupTempFiles();
    for (const char* kept : {"waiting", "chain1", "chain2", "queued"}) {
        EXPECT_TRUE(FileManager::fileExistsAtPath(pool + "/" + kept + "/f.jpg")) << kept;
    }
    EXPECT_FALSE(FileManager::fileExistsAtPath(pool + "/finished"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(pool + "/stray"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(pool + "/waitingX")) << "a name prefix is no claim";
    EXPECT_TRUE(FileManager::fileExistsAtPath(sibling + "/s.jpg"));
    EXPECT_TRUE(FileManager::isDirectory(pool));

    // Abandoning the request deletes its copy.
    center()->cleanupTempFileInFileQueue();
    EXPECT_FALSE(FileManager::fileExistsAtPath(pool + "/queued"));
}

TEST_F(CTaskCenterFilesTest, SavingFromAnotherThreadWhileTheListsChangeIsSafe) {
    std::atomic<bool> done{false};
    auto centre = center();
    std::thread saver([&] {
        while (!done.load()) centre->saveTaskArrayToCfgFile();
    });
    for (int round = 0; round < 30; ++round) {
        requestMany(kFTPUpload, 3, "r" + std::to_string(round) + "-");
        for (auto task : centre->uploadArray()) {
            if (task->checkTaskStatu(Task::kStatuRunning)) {
                connector->reportStarted(task);
                connector->reportFinished(task);
            } else {
                centre->removeTaskObject(task);
            }
        }
        FakeConnector::settle();
    }
    done.store(true);
    saver.join();
    EXPECT_LE(centre->uploadArray().size(), 2u);
    // A task that left its list is never written again: only the listed
    // tasks have files.
    std::vector<std::string> listed;
    for (const auto& task : centre->uploadArray()) listed.push_back(*task->taskGUUID());
    centre->saveTaskArrayToCfgFile();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(savedNames(), listed);
}

TEST_F(CTaskCenterFilesTest, UncaughtFailureSavesTheTaskLists) {
    requestMany(kFTPDownload, 3, "d");
    auto list = center()->downloadArray();
    // Listed tasks have their files already; what changed since, and files
    // that went missing, are written by the hook.
    ASSERT_TRUE(list[0]->deleteSavedFile());
    ASSERT_TRUE(FileManager::removeItem(TaskQueueOrder::filePath()));
    list[2]->removeTaskStatu(Task::kStatuWaiting);
    list[2]->addTaskStatu(Task::kStatuStopped);

    // The removal worker has ended before the fork, as on the way out.
    TaskFileRemover::stop();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 30));
    // The child of the death test shares this container.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            CTaskCenter::installUncaughtFailureHook();
            std::terminate();
        },
        "");
    platform::UncaughtFailure::setHandler(nullptr);
    for (const auto& task : list) EXPECT_TRUE(FileManager::fileExistsAtPath(taskFile(task)));
    EXPECT_EQ(TaskQueueOrder::read().size(), 3u);
    auto stopped = Task::taskObjectWithFile(taskFile(list[2]));
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->checkTaskStatu(Task::kStatuStopped));
}

}  // namespace
}  // namespace quilltest
