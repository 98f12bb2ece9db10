#pragma once
#include "core/CCustomQueue.h"
#include "platform/services/FileManager.h"
#include "transfer/CWrapperObject.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskListSnapshot.h"
#include "transfer/TaskQueueOrder.h"
#include "transfer/TaskRequestRecord.h"
#include "transfer/TransferHistory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CFileObject;
class CHistoryObject;
class CHostObject;
class CTaskObject;
class TaskRequestRecord;
namespace platform {
class WorkerThread;
}

// The one place where uploads and downloads live. Screens queue the chosen
// file records, describe the transfer (mode word, server, local or remote
// folder) and ask for the tasks; the centre makes one task per file (or one
// chained FTP/FTPS task with the single-connection setting), keeps them in an
// upload and a download list, gives each a progress row and starts them in
// list order, at most two of each direction at a time. As the delegate of
// every connector it accounts for each run: task files, history entries,
// removal of finished tasks, the free-space guard and the keep-awake hold.
//
// The lists, the queue, the pending request and the counters belong to the
// main thread: every operation checks that it is called there and ends the
// process when it is not. The one exception is saveTaskArrayToCfgFile, which
// the uncaught-failure hook calls on the failing thread; it works from a
// snapshot of the lists that the main thread publishes after each change.
class CTaskCenter : public CWrapperObjectDelegate, public std::enable_shared_from_this<CTaskCenter> {
public:
    using TaskList = std::vector<std::shared_ptr<CTaskObject>>;
    using HistoryList = TransferHistory::HistoryList;

    static constexpr uint64_t kMaxRunningPerDirection = 2;
    static constexpr size_t kHistoryLimit = TransferHistory::kLimit;
    static constexpr const char* kUploadHistoryFileName = "HistoryUpload.plist";
    static constexpr const char* kDownloadHistoryFileName = "HistoryDownload.plist";
    // User object of the alert about files left out for their names.
    static constexpr const char* kFilesLeftOutAlert = "FilesNotUTF8LeftOut";
    // Posted on the main thread after every scheduling pass, so that screens
    // which sum up the lists (the home menu's progress area) follow them.
    static constexpr const char* kTaskQueueRefreshedNotification = "QuillmereTaskQueueRefreshed";
    // Posted on the main thread when a transfer (or one file of a chained
    // one) has finished, with the task as object, so that a screen showing
    // the folder it went into can show the new entry.
    static constexpr const char* kTransferFinishedNotification = "QuillmereTransferFinished";

    // The task centre installed in the current owner, made on first use (its
    // histories are then read from the current container). Connectors keep
    // only a weak reference, so reports still on their way to an ended
    // instance are dropped.
    static std::shared_ptr<CTaskCenter> sharedTaskCenter();

    CTaskCenter();
    ~CTaskCenter() override;
    CTaskCenter(const CTaskCenter&) = delete;
    CTaskCenter& operator=(const CTaskCenter&) = delete;

    // ---- lists and counters (main thread) ----
    const TaskList& uploadArray() const;
    const TaskList& downloadArray() const;
    uint64_t uploadingTaskCount() const;
    uint64_t downloadingTaskCount() const;

    // ---- the transfer request ----
    void addFileObjToFileQueue(std::shared_ptr<CFileObject> file);
    void clearupFileQueue();
    // Takes every record out of the queue; an export-pool copy (file flag
    // 0x80000) is deleted from the pool.
    void cleanupTempFileInFileQueue();
    int64_t countFileQueue() const;
    std::shared_ptr<CFileObject> fileQueueAtIndex(int64_t index) const;
    void setupTaskMode(uint64_t mode);
    void setupTaskHost(std::shared_ptr<CHostObject> host);
    void setupTaskLocalPath(std::optional<std::string> path);
    void setupTaskRemotePath(std::optional<std::string> path);
    uint64_t taskMode() const;
    std::shared_ptr<CHostObject> hostObject() const;
    std::optional<std::string> targetLocalPath() const;
    std::optional<std::string> targetRemotePath() const;
    // Turns the request into tasks, clears it and runs the scheduling pass.
    void dumpTaskObjects();
    // Lists one ready-made download (or website) task and runs the pass.
    void dumpTaskObject(const std::shared_ptr<CTaskObject>& task);

    // ---- running and removing ----
    // The scheduling pass: downloads first, then uploads, each list in its
    // order, while fewer than two of that direction run; then
    // kTaskQueueRefreshedNotification.
    void refreshTaskQueue();
    // On the way out of the application: from now on the scheduling pass
    // starts no task, so the tasks that end while the workers are told to
    // stop make no room for others.
    void stopStartingTasks();
    bool isStartingStopped() const;
    // Start all reaches a task whose stop is still on its way (its run was
    // asked to cancel and has not ended): once the run ends, stopped or
    // failed, the task goes back to waiting, resumed or (resume false)
    // reloaded, before the scheduling pass. A task that finishes instead, is
    // removed, or is stopped again (keepStopped) is left as it is.
    void startAgainOnceStopped(const std::shared_ptr<CTaskObject>& task, bool resume);
    void keepStopped(const std::shared_ptr<CTaskObject>& task);
    // Takes a task that is not running out of its list with its files (task
    // file, partial download, temporary upload copy).
    void removeTaskObject(const std::shared_ptr<CTaskObject>& task);
    // The same for many (Clear), with one published copy of the lists. From
    // kLoggedFrom tasks on the deletion is kept in the queue's change log
    // (QueueChangeLog) first, one flushed entry per task, and their task
    // files are removed by its worker; fewer lose their files at once. A
    // task whose file a request's record has not written yet is always
    // logged: it has no file to lose.
    void removeTaskObjects(const TaskList& tasks);
    // The tasks' states as they stand now (a stop, start or reload the
    // console has answered) are kept across any end, also for tasks whose
    // own file is not written yet: from kLoggedFrom tasks on by one flushed
    // entry per task in the queue's change log, their files written by its
    // worker; fewer by writing their files at once.
    void keepTaskChanges(const TaskList& tasks);
    static constexpr size_t kLoggedFrom = 64;
    bool hasTaskWithModeTypeStatus(uint64_t modeMask, uint64_t statusMask) const;

    // ---- connector reports (CWrapperObjectDelegate) ----
    void taskDidStarted(const std::shared_ptr<CTaskObject>& task) override;
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) override;
    void taskDidFinished(const std::shared_ptr<CTaskObject>& task) override;
    void taskDidFailed(const std::shared_ptr<CTaskObject>& task) override;
    void taskDidCanceled(const std::shared_ptr<CTaskObject>& task) override;

    // ---- counts for screens ----
    bool hasRunningTask() const;
    void getTransferringTaskCountTotalTaskCountInRunProgressProgress(int64_t& running, int64_t& total, float& progress) const;
    void getCurrentUploadingCountTotalUploadCount(int64_t& current, int64_t& total) const;
    void getCurrentDownloadingCountTotalDownloadCount(int64_t& current, int64_t& total) const;

    // ---- saved tasks ----
    // Reads the task files back when both lists are empty, in the order the
    // tasks were queued; a task that was running comes back failed and
    // stopped; a task file that says finished is removed. The pass runs
    // kStartDelaySeconds later on the main loop, after the first screen.
    static constexpr double kStartDelaySeconds = 0.05;
    // A chain's file holds every part still to run, so writing it at each
    // part's start would cost the whole remaining chain per file. It is
    // written at the chain's start and end and on the way out; at each
    // hand-over its part record (ChainPartRecord) names the part that runs
    // next, and a chain read back goes on from there: a killed process runs
    // no finished part again and loses none.
    // The most files one chain takes. A chain is saved as one nested record,
    // one level per file, and records are read only up to 1,000 levels deep:
    // a longer queue becomes several chains, each over one connection, which
    // run one after another (see CFTPTask::chainRequest).
    static constexpr size_t kMaxChainParts = 500;
    // A request's first tasks, up to this many files, have their files
    // written at once, so that they start now; a longer request's others are
    // written by a worker from the request's record (TaskRequestRecord) and
    // start once written.
    static constexpr size_t kPartsWrittenAtOnce = 64;
    // With onWorker the files are read on a worker and the tasks listed on
    // the main loop a batch at a time as they are read (each batch starts
    // as the whole queue did), so that the first screen does not wait for a
    // long queue; until the last the queue-order file is left as it is.
    void loadTaskArrayFromCfgFiles(bool onWorker = false);
    // Whether the saved tasks are still being read (false once read, and
    // once the way out stopped the reading).
    bool isLoadingSavedTasks() const { return loadingSavedTasks_.load() && !savedReadCutShort_.load(); }
    // The tasks listed from saved files so far while they are read (main
    // thread).
    size_t savedTasksListedSoFar() const;
    // The way out: the reading ends after the file it reads; what it has not
    // listed stays on disk as it was, and the queue-order file is left alone.
    void stopReadingSavedTasks();
    // Runs the main loop until the saved tasks are all listed (or their
    // reading was stopped): an operation on the whole queue acts on all of
    // it. Main thread.
    void waitForSavedTasks();
    // Runs on the reading worker once its first batch is handed over, when
    // set: the console tests hold the reading there to see the screens of
    // a queue still being read, whatever the machine's speed.
    static void setSavedTasksReadHold(std::function<void()> hold);
    // Writes the task file of every listed task (uploads, then downloads) and
    // the queue order, and makes durable the files that a failed or stopped
    // run left unflushed. Safe on any thread: it works from the latest
    // snapshot of the lists, each file written atomically.
    void saveTaskArrayToCfgFile();
    // Installs the uncaught-failure hook that saves the task lists of the
    // shared task centre before the process ends on an uncaught C++ failure
    // (a fatal signal saves nothing: the task files are written at every
    // change of a task's state).
    static void installUncaughtFailureHook();

    // ---- export pool ----
    // Removes every export-pool entry that no listed upload and no queued
    // record still needs.
    void cleanupTempFiles();

    // ---- histories ----
    HistoryList& uploadHistoryArr();
    HistoryList& downloadHistoryArr();
    static std::optional<HistoryList> loadUploadHistoryArray();
    static std::optional<HistoryList> loadDownloadHistoryArray();
    // Removes those very entries (compared by identity) and rewrites the file,
    // also when the history is now empty.
    void cleanupUploadHistory(const HistoryList& entries);
    void cleanupDownloadHistory(const HistoryList& entries);
    static std::string uploadHistoryFilePath();
    static std::string downloadHistoryFilePath();

private:
    std::shared_ptr<CTaskObject> makeTaskForRecord(const std::shared_ptr<CFileObject>& record, uint64_t mode,
                                                   bool download);
    // Adds the tasks of one request to their lists with one published copy
    // of the lists and one change of the progress screen.
    void listTasks(const TaskList& tasks);
    // A long request's units from `from` on go into records whose tasks'
    // files the writer writes (TaskRequestRecord); answers the first unit
    // whose file must be written now (a record that could not be written).
    size_t recordUnits(const TaskRequestRecord::Settings& settings, std::vector<TaskRequestRecord::Unit>& units,
                       const TaskList& listed, size_t from);
    void writeFromRecord(const std::shared_ptr<TaskRequestRecord>& record);
    // The writer wrote the files of the record's units [from, to).
    void requestCovered(const std::shared_ptr<TaskRequestRecord>& record, size_t from, size_t to);
    // Whether the task's file is still to be written from a record: it
    // does not start until then.
    bool isHeld(const CTaskObject& task) const;
    // Whether the local name and folder of the file would be UTF-8 in its task.
    bool localSideIsUTF8(const std::shared_ptr<CFileObject>& record, bool download) const;
    // Tells the user how many chosen files were not queued for their names.
    static void alertFilesLeftOut(size_t count);
    // The files of newly listed tasks (changed bytes only): written whole
    // before the scheduling pass, then flushed with the queue order once no
    // transfer runs (see flushWhenIdle).
    void writeListedTasks(const TaskList& tasks);
    void flushListedTasks(const TaskList& tasks);
    // Makes the files left unflushed by listings durable, with the queue
    // order, when no transfer runs: a flush waits for whatever the file
    // system still has to write (the last gigabyte moved), which a running
    // transfer must not wait behind.
    void flushWhenIdle();
    // Makes the files of the tasks and the queue-order file that writes left
    // unflushed durable: from kFileSystemFlushFrom files on by one flush of
    // the file system (one wait on the disk, not one per file), fewer by a
    // flush of each and then of the folder. Safe on any thread.
    void flushTaskFiles(const TaskList& tasks);
    static constexpr size_t kFileSystemFlushFrom = 16;
    // Writes the files read in an older form (a password still in the file,
    // moved to the keychain as it was read) again, kOlderFilesPerTurn per
    // turn of the main loop, so that no save on the way out has them all
    // to write; they are flushed with the listed ones.
    void rewriteOlderFiles();
    static constexpr size_t kOlderFilesPerTurn = 64;
    void startWaitingTasks(TaskList& list, uint64_t& counter);
    // Lists tasks read from their files behind any already listed.
    void listSavedTasks(TaskFileReader::SavedQueue queue);
    static std::function<void()>& savedTasksReadHold();
    // Lists a batch read while the rest is read; answers what it listed.
    TaskList listSavedBatch(TaskList tasks);
    // Writes the task's file (unflushed) after the reports waiting on the
    // main loop, with every other run that changed meanwhile and the new
    // history entries, then the queue order; with thenStartNext the
    // scheduling pass follows once. A null task asks for the rest only.
    void saveSoon(const std::shared_ptr<CTaskObject>& task, bool thenStartNext);
    void saveChangedRuns();
    // The end of a failed or cancelled run.
    void endUnfinishedRun(const std::shared_ptr<CTaskObject>& task, bool canceled);
    void takeKeepAwakeHold(const std::shared_ptr<CTaskObject>& task);
    void releaseKeepAwakeHold(const std::shared_ptr<CTaskObject>& task);
    // Whether the start of a chain's next part leaves the chain's file as
    // it is: its part record names the part (see kMaxChainParts).
    bool defersChainPartWrite(const std::shared_ptr<CTaskObject>& task);
    // Writes the part record of a chain whose part just finished, naming
    // the part that runs next; false when it could not be written.
    bool recordNextChainPart(const std::shared_ptr<CTaskObject>& task);
    // Whether a waiting chain must wait for another chain of its request
    // that runs now (see CFTPTask::chainRequest).
    static bool waitsForItsRequest(const TaskList& list, const std::shared_ptr<CTaskObject>& task);
    // Puts a task whose stop Start all reached back to waiting, if asked.
    void startAgainIfAsked(const std::shared_ptr<CTaskObject>& task);
    void writeQueueOrder();
    // Tells the change log which records still hold tasks.
    void noteRequestsChanged();
    // Publishes the lists for saveTaskArrayToCfgFile; call after every change.
    void publishSnapshot();
    void addToList(TaskList& list, const std::shared_ptr<CTaskObject>& task);
    static bool removeFromList(TaskList& list, const std::shared_ptr<CTaskObject>& task);

    TaskList uploadArray_;
    TaskList downloadArray_;
    TransferHistory uploadHistory_{kUploadHistoryFileName};
    TransferHistory downloadHistory_{kDownloadHistoryFileName};
    CCustomQueue<CFileObject> fileQueue_;
    uint64_t taskMode_ = 0;
    std::shared_ptr<CHostObject> hostObject_;
    std::optional<std::string> localPath_;
    std::optional<std::string> remotePath_;
    uint64_t uploadingTaskCount_ = 0;
    uint64_t downloadingTaskCount_ = 0;
    bool startingStopped_ = false;
    // The runs that took a keep-awake hold and have not ended.
    std::set<std::shared_ptr<CTaskObject>> heldRuns_;
    // Running chains whose last hand-over has no part record: the next
    // part's start writes the chain's file.
    std::set<std::shared_ptr<CTaskObject>> unrecordedHandOvers_;
    // Tasks to start again once their stop has ended, and whether resumed.
    std::map<std::shared_ptr<CTaskObject>, bool> startAgainOnceStopped_;
    // The queue-order file as last written or read (shared with the worker
    // that writes a long queue's order).
    std::shared_ptr<TaskQueueOrder> queueOrder_ = std::make_shared<TaskQueueOrder>();
    // From this many listed tasks on, the order is written by a worker; the
    // count of additions last handed to it.
    static constexpr size_t kOrderWrittenByWorkerFrom = 4096;
    std::optional<uint64_t> orderWriteQueued_;
    // Listed tasks whose files wait for flushWhenIdle.
    TaskList unflushedListed_;
    // Tasks read from files of an older form, still to be written again
    // (main thread), from olderFilesNext_ on.
    TaskList olderFiles_;
    size_t olderFilesNext_ = 0;
    // Tasks ever added to the lists (main thread): only an addition puts the
    // queue-order file out of date (see TaskQueueOrder).
    uint64_t additions_ = 0;
    // Grows with every change of the lists (main thread).
    uint64_t listChanges_ = 0;
    // Runs started or ended whose files saveChangedRuns writes next.
    TaskList unsavedRuns_;
    bool saveRunsPosted_ = false;
    bool startNextAfterSave_ = false;
    // Requests whose tasks' files the writer is still writing.
    std::vector<std::shared_ptr<TaskRequestRecord>> requests_;
    // Set while a worker reads the saved tasks, and after the way out cut
    // the reading short: the lists are not the whole queue (read on any
    // thread).
    std::atomic<bool> loadingSavedTasks_{false};
    std::atomic<bool> savedReadCutShort_{false};
    // The worker reading them (main thread), and what it listed so far.
    std::shared_ptr<platform::WorkerThread> savedTasksReader_;
    size_t savedTasksListed_ = 0;
    // A task was queued while the saved ones were read: their batches are
    // checked against the lists (main thread).
    bool queuedWhileReading_ = false;
    // The export pool's sweep was asked for while they were read.
    bool sweepWhenRead_ = false;

    // The lists as saveTaskArrayToCfgFile reads them on any thread.
    TaskListSnapshot snapshot_;
};
