#pragma once
#include "core/ChangeStamp.h"
#include "platform/services/Archivable.h"
#include "platform/services/Date.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CTaskProgressCellDelegate;

// The record of one transfer (or of one short-lived browse operation). The
// main thread and, while the task runs, one connector worker share it: the
// mode and status words are atomics changed by read-modify-write, each state
// transition (its test and its change) is one step under the task's
// transition lock, and text, date and number fields are guarded by a mutex so
// a reader never sees one half-written.
class CTaskObject : public platform::Archivable, public std::enable_shared_from_this<CTaskObject> {
public:
    // Bits of taskMode; the same values in every subsystem.
    static constexpr uint64_t kModeChainPart = 2;
    static constexpr uint64_t kModeDelete = 16;
    static constexpr uint64_t kModeMakeFolder = 32;
    static constexpr uint64_t kModeRename = 64;
    static constexpr uint64_t kModeList = 128;
    static constexpr uint64_t kModeReload = 256;
    static constexpr uint64_t kModeResume = 512;
    static constexpr uint64_t kModeUpload = 1024;
    static constexpr uint64_t kModeDownload = 2048;
    static constexpr uint64_t kModeFTP = 0x1000;
    static constexpr uint64_t kModeFTPS = 0x2000;
    static constexpr uint64_t kModeSFTP = 0x4000;
    static constexpr uint64_t kModeDropbox = 0x8000;
    static constexpr uint64_t kModeBox = 0x10000;
    static constexpr uint64_t kModeGoogleDrive = 0x20000;
    static constexpr uint64_t kModeWebsite = 0x40000;
    static constexpr uint64_t kModeOneDrive = 0x80000;
    static constexpr uint64_t kModeSMB = 0x100000;
    static constexpr uint64_t kModeServiceMask = 0x1FF000;
    static constexpr uint64_t kModeDirectionMask = kModeUpload | kModeDownload;

    // Bits of taskStatu.
    static constexpr uint64_t kStatuWaiting = 2;
    static constexpr uint64_t kStatuRunning = 4;
    static constexpr uint64_t kStatuCancelRequested = 8;
    static constexpr uint64_t kStatuFailed = 16;
    static constexpr uint64_t kStatuStopped = 32;
    static constexpr uint64_t kStatuFinished = 64;

    // Folders under Caches.
    static constexpr const char* kTaskCfgFolderName = "task_cfg_files";
    static constexpr const char* kLocalCachesFolderName = "LocalCaches";

    CTaskObject();
    ~CTaskObject() override = default;
    CTaskObject(const CTaskObject&) = delete;
    CTaskObject& operator=(const CTaskObject&) = delete;

    // Keyed archive: "ktaskGUUID", "kTaskMode", "kTaskStatu", "kErrorCode",
    // "kStartTime", "kFinishTime", "kTaskProgress", "kTaskTotalSize",
    // "kTaskFileName", "kTaskFilePath" (stored relative to the container),
    // "HasUploadTempFile". Subclasses write and read these first.
    static constexpr const char* kArchiveClassName = "CTaskObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // The classes a task file may hold: task records and server records.
    static const std::set<std::string>& archiveAllowList();
    // Reads a task file (any path). Empty when it does not read as a task
    // record of an allowed class.
    static std::shared_ptr<CTaskObject> taskObjectWithFile(const std::string& path);
    // The same for the bytes of a task file.
    static std::shared_ptr<CTaskObject> taskObjectWithData(const std::vector<uint8_t>& bytes);

    // Accessors. Texts and dates are copied out under the task's mutex.
    bool hasUploadTempFile() const { return hasUploadTempFile_.load(); }
    void setHasUploadTempFile(bool v) {
        if (hasUploadTempFile_.exchange(v) != v) noteChange();
    }
    std::optional<std::string> taskGUUID() const;
    // A value that is not shaped as a GUID leaves the task without one: the
    // GUID names files under Caches.
    void setTaskGUUID(std::optional<std::string> v);
    uint64_t taskMode() const { return taskMode_.load(); }
    void setTaskMode(uint64_t v) {
        if (taskMode_.exchange(v) != v) noteChange();
    }
    std::optional<std::string> localFileName() const;
    // A download's name is reduced to one safe file name (see safeFileName);
    // a name that has none leaves the task without a local name. An upload's
    // name is its source's path below localFilePath ("F/sub/b.txt" for a
    // file of a marked folder) and is kept as given: it is checked where it
    // becomes a path (stringTaskFilePathWithName, the upload workers), so a
    // refused one still names its task. Set the mode first.
    void setLocalFileName(const std::optional<std::string>& v);
    std::optional<std::string> localFilePath() const;
    void setLocalFilePath(std::optional<std::string> v);
    std::optional<std::string> stringTaskFileName() const { return localFileName(); }
    void setStringTaskFileName(const std::optional<std::string>& v) { setLocalFileName(v); }
    std::optional<std::string> stringTaskFilePath() const { return localFilePath(); }
    void setStringTaskFilePath(std::optional<std::string> v) { setLocalFilePath(std::move(v)); }
    uint64_t taskStatu() const { return taskStatu_.load(); }
    void setTaskStatu(uint64_t v) {
        if (taskStatu_.exchange(v) != v) noteChange();
    }
    std::optional<platform::Date> startTime() const;
    void setStartTime(std::optional<platform::Date> v);
    std::optional<platform::Date> finishTime() const;
    void setFinishTime(std::optional<platform::Date> v);
    uint64_t errorCode() const { return errorCode_.load(); }
    void setErrorCode(uint64_t v) {
        if (errorCode_.exchange(v) != v) noteChange();
    }
    std::optional<double> taskProgress() const;
    void setTaskProgress(std::optional<double> v);
    uint64_t currentSize() const { return currentSize_.load(); }
    void setCurrentSize(uint64_t v) { currentSize_.store(v); }
    uint64_t totalSize() const { return totalSize_.load(); }
    void setTotalSize(uint64_t v) {
        if (totalSize_.exchange(v) != v) noteChange();
    }
    std::weak_ptr<CTaskProgressCellDelegate> taskCell() const;
    void setTaskCell(std::weak_ptr<CTaskProgressCellDelegate> v);

    void addTaskMode(uint64_t mask) {
        if ((taskMode_.fetch_or(mask) & mask) != mask) noteChange();
    }
    void removeTaskMode(uint64_t mask) {
        if ((taskMode_.fetch_and(~mask) & mask) != 0) noteChange();
    }
    // True when any bit of the mask is set.
    bool checkTaskMode(uint64_t mask) const { return (taskMode_.load() & mask) != 0; }
    // The mode bit of the service whose connector runs the task's class; 0
    // for a task of no service's class.
    virtual uint64_t serviceModeBit() const { return 0; }
    // The one direction the task transfers in (kModeUpload or kModeDownload),
    // decided here for every connector, the task centre and the place check:
    // 0 unless the mode holds exactly one direction bit and, for a task of a
    // service's class, no service bit but its class's. A task file may hold
    // any mode (both bits, none, another service's): such a task runs in no
    // direction.
    uint64_t transferDirection() const;
    bool isUploadTask() const { return transferDirection() == kModeUpload; }
    bool isDownloadTask() const { return transferDirection() == kModeDownload; }
    void addTaskStatu(uint64_t mask) {
        if ((taskStatu_.fetch_or(mask) & mask) != mask) noteChange();
    }
    void removeTaskStatu(uint64_t mask) {
        if ((taskStatu_.fetch_and(~mask) & mask) != 0) noteChange();
    }
    bool checkTaskStatu(uint64_t mask) const { return (taskStatu_.load() & mask) != 0; }

    // The local folder joined with the local name; absent without a name,
    // and for an upload whose name would leave the folder (the rule of
    // relativePathParts, less the control characters a local name may hold).
    std::optional<std::string> stringTaskFilePathWithName() const;
    // Caches/LocalCaches/<GUID>, the folder made when missing. A task without
    // GUID is given one first.
    std::string stringTaskCachePath();
    // Removes the cache file; failures are ignored.
    void cleanupCachesFile();

    // Whether a stopped transfer of the task's service can continue where it
    // stopped. NO here.
    virtual bool isSupportResumeTask() const { return false; }
    // Whether the next run continues where an earlier one stopped: a resumed
    // download (its cache file keeps what arrived), or a resumed upload that
    // had sent bytes. An upload that never sent any starts as a fresh one:
    // the server holds nothing of it, and a file there under its name is
    // not a part of it.
    bool continuesEarlierRun() const;

    // State transitions; true when made, nothing changed otherwise.
    // waiting -> running
    virtual bool startTask();
    // running -> cancel requested
    virtual bool cancelTask();
    // stopped or failed -> waiting, continuing where the last run stopped
    // (a download that can resume then shows the part its cache file holds).
    // Both this and reloadTask make a download's missing folder again when
    // the folder it was in is still there.
    bool resumeTask();
    // stopped or failed -> waiting, starting over (a download loses its cache file)
    bool reloadTask();
    // A download whose local folder is named but is not there (deleted
    // since it was chosen).
    bool isDownloadFolderMissing() const;

    // The ending transitions a connector applies before its end report.
    void didFinished();
    // Also clears a pending cancel request, so a task that fails while its
    // cancel is on the way can still be resumed or reloaded.
    void didFailed();
    void didCanceled();

    // Every setter of a field the task file holds stamps the task changed
    // (ChangeStamp); this is the newest stamp of the task and of the records
    // its file holds with it (its server, the later parts of a chain).
    virtual uint64_t lastChangeStamp() const { return lastChange_.load(); }
    // Stamps the task changed: for a subclass's setters, after the change.
    void noteChange() { lastChange_.store(ChangeStamp::next()); }

    // Writes Caches/task_cfg_files/<GUID> (a task without GUID gets one).
    bool coverSaveToFile();
    enum class SaveOutcome { kWritten, kUnchanged, kFailed, kDiscarded };
    // Writes the task file only when the task changed since it was last
    // written or read (its newest stamp tells, without archiving it or
    // looking for the file), or after deleteSavedFile. Each write replaces the file atomically. With
    // Flush::file the rename is made durable later by one syncTaskCfgFolder()
    // for many files; with Flush::none the file is whole at once (a killed
    // process keeps it) and flushUnflushedFile makes it durable later.
    using Flush = platform::FileManager::Flush;
    SaveOutcome saveToFileIfChanged(Flush flush = Flush::fileAndFolder);
    // Flushes the file of a write made with Flush::none; true when there was
    // one to flush (its rename then waits for syncTaskCfgFolder()).
    bool flushUnflushedFile();
    // The number of the last write made with Flush::none while it is not yet
    // flushed, 0 otherwise; after a flush of the whole file system begun
    // later, noteFlushed(number) records that write as durable (a write made
    // meanwhile stays to be flushed).
    uint64_t unflushedWrite() const;
    void noteFlushed(uint64_t write);
    // Whether the file holds the task as it stands: false after a change, and
    // for a file read in an older form that the next save replaces.
    bool savedFileIsCurrent() const;
    // Makes the renames of deferred writes durable.
    static bool syncTaskCfgFolder();
    // Removes the task file; true at once for a task without GUID. A later
    // save writes it again (the chain hand-over relies on it).
    bool deleteSavedFile();
    // Removes the task file for good: the task has left its list, and no
    // save (also one working from an older copy of the lists on another
    // thread) writes it again.
    bool discardSavedFile();
    // The same without removing the file now: no save writes it again, and
    // deleteSavedFile removes it later (on a worker).
    void markSavedFileDiscarded();
    bool isSavedFileDiscarded() const;
    // The task's newest stamp when the queue's change log last took its
    // state (QueueChangeLog); 0 while the log holds nothing of it.
    uint64_t loggedStamp() const { return loggedStamp_.load(); }
    void setLoggedStamp(uint64_t stamp) const { loggedStamp_.store(stamp); }
    // Moves a complete download from its cache file into localFilePath under
    // localFileName, never replacing anything: on a clash (also one made by
    // another process at the last moment) the name gets " 2", " 3", ...
    // before its extension, and localFileName becomes that name. The folder
    // is opened as TaskLocalPlaces opens it: one refused there fails the
    // move with the refusal as the task's error code.
    bool moveCacheToTargetPath();
    // Removes an upload's temporary source copy; only a file inside the
    // export pool is ever removed.
    bool cleanupTempFile();
    // The upload's source as opened for the running run (TaskLocalPlaces),
    // held until the run ends: a client that takes a name reads the file
    // through its descriptor's name. Never archived.
    void holdLocalFile(std::shared_ptr<const platform::UniqueFd> file);

    // Caches/task_cfg_files and Caches/LocalCaches of the current container,
    // and the handles through which the application works in them.
    static std::string taskCfgFolderPath();
    static std::string localCachesFolderPath();
    static std::shared_ptr<platform::OwnedFolder> taskCfgFolder();
    static std::shared_ptr<platform::OwnedFolder> localCachesFolder();
    // A UUID text: 8-4-4-4-12 hexadecimal digits.
    static bool isValidTaskGUUID(const std::string& guid);
    // One file name that stays inside the folder it is joined to: the last
    // "/"-separated component of the text. Absent for texts holding a NUL and
    // for an empty, "." or ".." result.
    static std::optional<std::string> safeFileName(const std::string& name);
    // The "/"-separated parts of a path that stays inside the folder it is
    // joined to: not empty, not absolute, and every part neither empty, "."
    // nor "..", and free of control characters (as a name sent to a server
    // must be). Absent for any other text.
    static std::optional<std::vector<std::string>> relativePathParts(const std::string& path);

protected:
    // How a per-service task hands itself to the connector installed for its
    // service (CWrapperObject::installConnector). With connectorDecides (the
    // cloud services) the answer is the connector's, and a refused start puts
    // the task back to waiting; otherwise the connector takes every task and
    // the answer is the transition's. While no connector is installed for the
    // service, a start fails the task at once (error 1, answer NO) and a
    // cancel ends it at once, so that no task holds a running slot that
    // nothing will ever end.
    bool startWithConnector(uint64_t serviceBit, bool connectorDecides);
    bool cancelWithConnector(uint64_t serviceBit, bool connectorDecides);
    // A start the connector refused: running goes back to waiting, unless
    // the task was cancelled or ended meanwhile.
    void revertRefusedStart();
    // Called once the task file is removed, under the task's save lock: a
    // subclass drops what it keeps outside the file for it (keychain items).
    virtual void savedFileRemoved() {}
    // Whether the file just read holds an older form that the task's next
    // save must replace even with nothing changed (a secret kept in the
    // file itself).
    virtual bool readFromOlderForm() const { return false; }
    // Runs the change while no save of the task is under way: a change of
    // several fields that the task file must hold all or none of. The
    // change must not save the task.
    void changeWithoutSaves(const std::function<void()>& change);

private:
    // The save itself; the caller holds saveMutex_.
    SaveOutcome saveLocked(bool onlyWhenChanged, Flush flush);
    std::string savedFilePath();

    void applyEnd(uint64_t statusClear, uint64_t statusSet);
    bool backToWaiting(uint64_t modeBit);

    std::atomic<bool> hasUploadTempFile_{false};
    std::atomic<uint64_t> taskMode_{0};
    std::atomic<uint64_t> taskStatu_{kStatuWaiting};
    std::atomic<uint64_t> errorCode_{0};
    std::atomic<uint64_t> currentSize_{0};
    std::atomic<uint64_t> totalSize_{0};

    mutable std::mutex fieldsMutex_;
    std::optional<std::string> taskGUUID_;
    std::optional<std::string> localFileName_;
    std::optional<std::string> localFilePath_;
    std::optional<platform::Date> startTime_;
    std::optional<platform::Date> finishTime_;
    std::optional<double> taskProgress_;
    std::weak_ptr<CTaskProgressCellDelegate> taskCell_;
    std::shared_ptr<const platform::UniqueFd> heldLocalFile_;

    mutable std::recursive_mutex transitionMutex_;

    std::atomic<uint64_t> lastChange_{ChangeStamp::next()};

    // Serialises the saves of this task, so the file always holds the last
    // archive made, and guards what was last written or read.
    mutable std::mutex saveMutex_;
    // The task's newest stamp when its file was last written or read.
    std::optional<uint64_t> savedStamp_;
    bool savedFileDiscarded_ = false;
    // Writes made so far, and the number of the last one while it is left
    // unflushed (Flush::none); 0 when there is none.
    uint64_t writesMade_ = 0;
    uint64_t unflushedWrite_ = 0;
    mutable std::atomic<uint64_t> loggedStamp_{0};
};
